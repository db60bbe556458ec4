import { describe, expect, it } from "vitest";
import { readRunsView, writeRunsView } from "./runsView";

describe("runs view in the address", () => {
  it("keeps filter, columns, sort and page, and leaves other parameters alone", () => {
    const p = writeRunsView(new URLSearchParams("source=remote&team=t"), {
      q: "config.lr < 1e-3 and tag = x",
      cols: ["min(val/loss)", "config.optimizer.lr"],
      sort: { key: "min(val/loss)", desc: true },
      page: 2,
    });
    expect(p.get("source")).toBe("remote");
    expect(readRunsView(new URLSearchParams(p.toString()))).toEqual({
      q: "config.lr < 1e-3 and tag = x",
      cols: ["min(val/loss)", "config.optimizer.lr"],
      sort: { key: "min(val/loss)", desc: true },
      page: 2,
    });
  });

  it("leaves out what is empty and the first page", () => {
    const p = writeRunsView(new URLSearchParams("q=x&col=a&sort=name&page=3"), { q: "", cols: [], sort: null, page: 0 });
    expect(p.toString()).toBe("");
    expect(readRunsView(new URLSearchParams("page=abc"))).toEqual({ q: "", cols: [], sort: null, page: 0 });
  });
});

import { describe, expect, it } from "vitest";
import { matchesSearch, metricPrefix, metricSections, PINNED, PLAIN } from "./metricSections";

describe("metricPrefix", () => {
  it.each([
    ["loss", PLAIN],
    ["train/loss", "train"],
    ["grad_norm/layer.3/weight", "grad_norm/layer.3"],
    ["/lead", ""],
    ["trail/", "trail"],
  ])("%s -> %j", (name, prefix) => expect(metricPrefix(name)).toBe(prefix));
});

describe("matchesSearch", () => {
  it.each([
    ["Grad_Norm/Layer.3", "layer.3", true],
    ["grad_norm/layer.3", " NORM/L ", true],
    ["val/loss", "", true],
    ["val/loss", "train", false],
  ])("%s with %j: %s", (name, search, want) => expect(matchesSearch(name, search)).toBe(want));
});

describe("metricSections", () => {
  const names = ["grad/layer.10", "lr", "grad/layer.2", "val/loss", "epoch", "train/loss", "grad/layer.1"];
  const flat = (search: string, pinned: string[]) => metricSections(names, search, pinned).map((s) => [s.key, s.metrics]);

  it("puts plain names first, then prefixes, each in natural order", () => {
    expect(flat("", [])).toEqual([
      [PLAIN, ["epoch", "lr"]],
      ["grad", ["grad/layer.1", "grad/layer.2", "grad/layer.10"]],
      ["train", ["train/loss"]],
      ["val", ["val/loss"]],
    ]);
  });

  it("shows pinned names first, in pin order, and only there; a section left empty goes", () => {
    expect(flat("", ["val/loss", "gone/metric", "grad/layer.2", "epoch"])).toEqual([
      [PINNED, ["val/loss", "grad/layer.2", "epoch"]],
      [PLAIN, ["lr"]],
      ["grad", ["grad/layer.1", "grad/layer.10"]],
      ["train", ["train/loss"]],
    ]);
  });

  it("keeps the names the search matches, pinned ones too", () => {
    expect(flat("LOSS", ["val/loss"])).toEqual([
      [PINNED, ["val/loss"]],
      ["train", ["train/loss"]],
    ]);
    expect(flat("nothing", ["val/loss"])).toEqual([]);
  });
});

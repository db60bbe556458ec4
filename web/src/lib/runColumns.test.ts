import { describe, expect, it } from "vitest";
import { columnText, metricColumn, nextSort, parseSort, runKeys, sortText } from "./runColumns";

describe("metricColumn", () => {
  it.each([
    ["val/loss", "latest", "val/loss"],
    ["val/loss", "min", "min(val/loss)"],
    ["val accuracy", "max", "max(`val accuracy`)"],
    ["précision", "latest", "`précision`"],
    ["status", "latest", "`status`"],
    ["config.x", "min", "min(`config.x`)"],
  ] as const)("%s %s -> %s", (name, agg, want) => expect(metricColumn(name, agg)).toBe(want));
});

describe("sorting", () => {
  it("reads and writes the server's form", () => {
    for (const text of ["name", "-min(val/loss)", "config.a.b"]) expect(sortText(parseSort(text))).toBe(text);
    expect(parseSort("")).toBeNull();
  });

  it("sorts a new column ascending and turns the sorted one around", () => {
    expect(nextSort(null, "name")).toEqual({ key: "name", desc: false });
    expect(nextSort({ key: "name", desc: false }, "name")).toEqual({ key: "name", desc: true });
    expect(nextSort({ key: "name", desc: true }, "name")).toEqual({ key: "name", desc: false });
    expect(nextSort({ key: "name", desc: true }, "status")).toEqual({ key: "status", desc: false });
  });
});

describe("columnText", () => {
  it.each([
    ["val/loss", 0.12345678, "0.1235"],
    ["config.lr", 0.000316227766, "0.0003162"],
    ["config.layers", [64, 128], "[64,128]"],
    ["config.opt", "adam", "adam"],
    ["val/loss", null, "-"],
    ["val/loss", undefined, "-"],
  ])("%s %s", (expr, v, want) => expect(columnText(expr, v)).toBe(want));
});

describe("runKeys", () => {
  it("collects metric names and dotted config leaves of every run, sorted", () => {
    const keys = runKeys([
      { id: "a", latest_metrics: { "val/loss": 1, acc: 2 }, config: { optimizer: { lr: 0.1, betas: [0.9, 0.99] }, seed: 1 } },
      { id: "b", latest_metrics: null, config: { seed: 2, extra: { deep: { x: 1 } } } },
      { id: "c" },
    ]);
    expect(keys).toEqual({
      metrics: ["acc", "val/loss"],
      config: ["extra.deep.x", "optimizer.betas", "optimizer.lr", "seed"],
    });
  });
});

import { describe, expect, it } from "vitest";
import { groupCurves, groupLabel } from "./groupCurves";

const p = (step: number, mean: number, n = 2) => ({ step, mean, median: mean, min: mean - 1, max: mean + 2, std: 0.5, n });

describe("groupCurves", () => {
  const groups = [
    { key: "adam", runs: ["a", "b"], points: [p(0, 1), p(10, 2)] },
    { key: 0.001, runs: ["c"], points: [p(5, 3, 1)] },
  ];
  it("puts every group on the union of the steps, null where a group has none", () => {
    const { x, curves } = groupCurves("config.optimizer", groups, "range");
    expect(x).toEqual([0, 5, 10]);
    expect(curves.map((c) => c.label)).toEqual(["optimizer=adam (2 runs)", "optimizer=0.001 (1 run)"]);
    expect(curves[0]).toMatchObject({ mean: [1, null, 2], lower: [0, null, 1], upper: [3, null, 4], n: [2, null, 2] });
  });
  it("a standard-deviation band spans the mean ± std", () => {
    const { curves } = groupCurves("tag", groups, "sd");
    expect(curves[1]).toMatchObject({ mean: [null, 3, null], lower: [null, 2.5, null], upper: [null, 3.5, null] });
  });
  it("names a group without the key as null", () => {
    expect(groupLabel("status", { key: null, runs: ["a", "b", "c"], points: [] })).toBe("status=null (3 runs)");
  });
});

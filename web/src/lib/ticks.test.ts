import { describe, expect, it } from "vitest";
import { stepTicks, tickValues } from "./ticks";
import { formatCompact, formatElapsed } from "./format";

describe("tickValues", () => {
  it("gives one tick when the range is a single value", () => {
    expect(tickValues(7, 7, formatCompact)).toEqual([7]);
  });

  it("gives eleven evenly spaced ticks when every label differs", () => {
    expect(tickValues(0, 100, formatCompact)).toEqual([0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100]);
  });

  it("drops candidates whose label repeats an earlier one", () => {
    // 0..2000 by 200: 0, 200, ..., 800 are plain; 1000 -> 1.0K, 1200 -> 1.2K ... all distinct.
    expect(tickValues(0, 2000, formatCompact)).toHaveLength(11);
    // 1000..1040 by 4: every label reads 1.0K except none differ -> only the first is kept.
    expect(tickValues(1000, 1040, formatCompact)).toEqual([1000]);
    // 0..30 seconds in time mode: 0s, 3s, ..., 30s are distinct; 0..5 seconds repeats rounded labels.
    expect(tickValues(0, 5, formatElapsed).map(formatElapsed)).toEqual(["0s", "1s", "2s", "3s", "4s", "5s"]);
  });

  it("keeps a candidate whose label differs from all kept, not just the previous", () => {
    const labels = ["a", "b", "a", "c", "b", "c", "d", "d", "d", "d", "e"];
    let i = 0;
    const ticks = tickValues(0, 10, () => labels[i++]);
    expect(ticks).toEqual([0, 1, 3, 6, 10]);
  });
});

describe("stepTicks", () => {
  const labels = (min: number, max: number) => stepTicks(min, max, formatCompact).map(formatCompact);
  it.each([
    ["a 360-step run: every 50 steps", 0, 359, ["0", "50", "100", "150", "200", "250", "300", "350"]],
    ["a 10,000-step run: every 1,000", 1, 10_000, ["1.0K", "2.0K", "3.0K", "4.0K", "5.0K", "6.0K", "7.0K", "8.0K", "9.0K", "10.0K"]],
    ["a short run: every step", 0, 4, ["0", "1", "2", "3", "4"]],
    ["never below one step", 3.2, 5.9, ["4", "5"]],
    ["ten intervals at most", 0, 21, ["0", "5", "10", "15", "20"]],
    ["a zoom between whole steps: none", 7.2, 7.8, []],
    ["a single step", 7, 7, ["7"]],
    // 39.9K to 40.1K by 20 would repeat labels; by 100 they differ.
    ["wide enough for distinct labels", 39_900, 40_100, ["39.9K", "40.0K", "40.1K"]],
  ] as const)("%s", (_, min, max, want) => expect(labels(min, max)).toEqual(want));

  it("gives nothing for an empty or unbounded range", () => {
    expect(stepTicks(5, 4, formatCompact)).toEqual([]);
    expect(stepTicks(0, Infinity, formatCompact)).toEqual([]);
  });
});

import { describe, expect, it } from "vitest";
import { tickValues } from "./ticks";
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

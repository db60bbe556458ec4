import { describe, expect, it } from "vitest";
import { logTicks, niceTicks, stepTicks, tickValues } from "./ticks";
import { formatCompact, formatElapsed, formatMetricValue, formatSignificant } from "./format";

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

describe("niceTicks", () => {
  const sig = (v: number) => formatSignificant(v, 4);
  it.each([
    ["a learning rate between 1e-4 and 1e-2", 0.0001, 0.01, sig, 10, ["0.001", "0.002", "0.003", "0.004", "0.005", "0.006", "0.007", "0.008", "0.009", "0.01"]],
    ["a loss from 0 to 2.5", 0, 2.5, formatMetricValue, 10, ["0.00e+0", "0.5000", "1.00", "1.50", "2.00", "2.50"]],
    ["no binary noise", 0.1, 0.35, sig, 5, ["0.1", "0.15", "0.2", "0.25", "0.3", "0.35"]],
    ["fewer ticks with less room", 0, 100, sig, 3, ["0", "50", "100"]],
    // 100.1 and 100.2 both read "100": the interval widens until every label differs.
    ["labels that would repeat", 99.5, 102.5, formatMetricValue, 10, ["100", "101", "102"]],
  ] as const)("%s", (_, min, max, label, most, want) => expect(niceTicks(min, max, label, most).map(label)).toEqual(want));
});

describe("logTicks", () => {
  const sig = (v: number) => formatSignificant(v, 3);
  it.each([
    ["a loss from 0.6 to 2.6: the linear rule, nothing odd", 0.6, 2.6, 5, ["1", "1.5", "2", "2.5"]],
    ["two decades: 1, 2 and 5 times powers of ten", 0.05, 12, 10, ["0.05", "0.1", "0.2", "0.5", "1", "2", "5", "10"]],
    ["less room: powers of ten", 0.05, 12, 4, ["0.1", "1", "10"]],
    ["little room: two powers of ten rather than odd values", 0.08, 2.6, 4, ["0.1", "1"]],
    ["eight decades: every second power of ten", 1e-4, 1e4, 5, ["0.0001", "0.01", "1", "100", "10000"]],
    ["a learning rate between 1e-4 and 1e-2", 0.0001, 0.01, 10, ["0.0001", "0.0002", "0.0005", "0.001", "0.002", "0.005", "0.01"]],
  ] as const)("%s", (_, lo, hi, most, want) => expect(logTicks(lo, hi, sig, most).map(sig)).toEqual(want));

  it("gives nothing where there is no positive range", () => {
    expect(logTicks(0, 10, sig)).toEqual([]);
    expect(logTicks(5, 4, sig)).toEqual([]);
  });
});

import { describe, expect, it } from "vitest";
import { smooth } from "./smoothing";

describe("smooth", () => {
  it("returns the raw values when the factor is 0", () => {
    expect(smooth([3, 1, 4], 0)).toEqual([3, 1, 4]);
  });

  it("is an exponential moving average seeded with the first value", () => {
    expect(smooth([0, 10, 10], 0.5)).toEqual([0, 5, 7.5]);
    expect(smooth([2, 4], 0.25)).toEqual([2, 3.5]);
  });

  it("nearly holds the first value with a factor of 0.99", () => {
    const out = smooth([1, 100, 100], 0.99);
    expect(out[0]).toBe(1);
    expect(out[1]).toBeCloseTo(1.99, 10);
  });

  it("handles an empty series", () => {
    expect(smooth([], 0.5)).toEqual([]);
  });
});

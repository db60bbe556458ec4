import { describe, expect, it } from "vitest";
import {
  formatAbsoluteTime,
  formatCompact,
  formatConfigValue,
  formatDuration,
  formatElapsed,
  formatMetricValue,
  formatRelativeTime,
  formatStep,
  pageSummary,
  plural,
} from "./format";

describe("formatCompact", () => {
  it.each([
    [0, "0"],
    [999, "999"],
    [1000, "1.0K"],
    [12345, "12.3K"],
    [999_999, "1000.0K"],
    [1_000_000, "1.0M"],
    [2_550_000, "2.5M"],
    [-12345, "-12345"],
    [2.5, "2.5"],
    [0.1 + 0.2, "0.3"],
  ])("%d -> %s", (n, want) => expect(formatCompact(n)).toBe(want));
});

describe("formatMetricValue", () => {
  it.each([
    [0, "0.00e+0"],
    [0.0005, "5.00e-4"],
    [-0.0005, "-5.00e-4"],
    [0.5, "0.5000"],
    [-0.25, "-0.2500"],
    [1, "1.00"],
    [42.123, "42.12"],
    [99.999, "100.00"],
    [100, "100"],
    [12345, "12.3K"],
    [1_500_000, "1.5M"],
    [-12345.6, "-12346"],
    [null, "-"],
  ])("%d -> %s", (v, want) => expect(formatMetricValue(v)).toBe(want));
});

describe("formatDuration", () => {
  it.each([
    [0, "0s"],
    [59.4, "59s"],
    [59.5, "1m 0s"],
    [119.6, "2m 0s"],
    [61, "1m 1s"],
    [3599, "59m 59s"],
    [3600, "1h 0m"],
    [3725, "1h 2m"],
    [90061, "25h 1m"],
  ])("%d -> %s", (t, want) => expect(formatDuration(t)).toBe(want));
});

describe("formatRelativeTime", () => {
  const now = Date.parse("2026-03-10T12:00:00Z");
  const ago = (s: number) => new Date(now - s * 1000).toISOString();
  it.each([
    [0, "just now"],
    [59, "just now"],
    [-3600, "just now"],
    [60, "1m ago"],
    [90, "1m ago"],
    [3599, "59m ago"],
    [3600, "1h ago"],
    [86399, "23h ago"],
    [86400, "1d ago"],
    [6 * 86400 + 86399, "6d ago"],
  ])("%d seconds ago -> %s", (s, want) => expect(formatRelativeTime(ago(s), now)).toBe(want));

  it("falls back to the locale date after a week", () => {
    const when = new Date(now - 8 * 86400 * 1000);
    expect(formatRelativeTime(when.toISOString(), now)).toBe(when.toLocaleDateString());
  });

  it("accepts offsets other than UTC", () => {
    expect(formatRelativeTime("2026-03-10T13:58:00+02:00", now)).toBe("2m ago");
  });
});

describe("formatElapsed", () => {
  it.each([
    [0, "0s"],
    [59.4, "59s"],
    [60, "1.0m"],
    [90, "1.5m"],
    [3600, "1.0h"],
    [5400, "1.5h"],
  ])("%d -> %s", (t, want) => expect(formatElapsed(t)).toBe(want));
});

describe("formatConfigValue", () => {
  it.each([
    [0.000316227766, 3, "0.000316"],
    [0.001, 4, "0.001"],
    [123456, 3, "123000"],
    [3, 4, "3"],
    ["adam", 4, "adam"],
    [true, 4, "true"],
    [null, 4, "null"],
    [[1, 2], 4, "[1,2]"],
  ])("%s (%d digits) -> %s", (v, d, want) => expect(formatConfigValue(v, d)).toBe(want));
});

describe("plural", () => {
  it.each([
    [0, "0 runs"],
    [1, "1 run"],
    [2, "2 runs"],
    [20_000, "20,000 runs"],
  ])("%d", (n, want) => expect(plural(n, "run")).toBe(want));
});

describe("pageSummary", () => {
  it.each([
    [0, 25, "Showing 1-10 of 25 runs"],
    [1, 25, "Showing 11-20 of 25 runs"],
    [2, 25, "Showing 21-25 of 25 runs"],
    [0, 11, "Showing 1-10 of 11 runs"],
    [1, 20, "Showing 11-20 of 20 runs"],
    [1999, 20_000, "Showing 19,991-20,000 of 20,000 runs"],
  ])("page %d of %d runs", (page, total, want) => expect(pageSummary(page, total, 10)).toBe(want));
});

describe("formatStep", () => {
  it.each([
    [102_113, "Step 102,113"],
    [7, "Step 7"],
    [1_000_000, "Step 1,000,000"],
    [41.6, "Step 42"],
  ])("%d -> %s", (n, want) => expect(formatStep(n)).toBe(want));
});

describe("formatAbsoluteTime", () => {
  it("gives the full local time, or '-' for none", () => {
    const at = "2026-12-09T08:30:05Z";
    expect(formatAbsoluteTime(at)).toBe(new Date(at).toLocaleString());
    expect(formatAbsoluteTime(at)).toMatch(/2026/);
    expect(formatAbsoluteTime("not a time")).toBe("-");
  });
});

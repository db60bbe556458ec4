import { describe, expect, it } from "vitest";
import {
  comparisonRows,
  comparisonStepRange,
  continuationX,
  earliestTime,
  paletteColor,
  paletteDash,
  singleRunPoints,
  stepRange,
  withAlpha,
} from "./chartData";

const at = (s: number) => new Date(Date.parse("2026-01-01T00:00:00Z") + s * 1000).toISOString();

describe("singleRunPoints", () => {
  const pts = [
    { step: 0, value: 0, time: at(10) },
    { step: 5, value: 10, time: at(12.5) },
    { step: 9, value: 10, time: at(20) },
  ];

  it("uses the step as x in step mode and smooths the raw values", () => {
    const out = singleRunPoints(pts, 0.5, "step", "linear");
    expect(out.map((p) => p.x)).toEqual([0, 5, 9]);
    expect(out.map((p) => p.smoothed)).toEqual([0, 5, 7.5]);
    expect(out.map((p) => p.rawDisplay)).toEqual([0, 10, 10]);
  });

  it("uses seconds since the first sample in time mode; a point without time keeps its step", () => {
    const out = singleRunPoints([...pts, { step: 12, value: 1 }], 0, "time", "linear");
    expect(out.map((p) => p.x)).toEqual([0, 2.5, 10, 12]);
  });

  it("measures time mode from a given start, as a zoomed chart does", () => {
    const out = singleRunPoints(pts.slice(1), 0, "time", "linear", Date.parse(at(10)));
    expect(out.map((p) => p.x)).toEqual([2.5, 10]);
  });

  it("leaves zero and negative values unchanged in log mode", () => {
    const out = singleRunPoints(
      [
        { step: 0, value: 0 },
        { step: 1, value: -3 },
        { step: 2, value: 100 },
      ],
      0,
      "step",
      "log",
    );
    expect(out.map((p) => p.rawDisplay)).toEqual([0, -3, 2]);
    expect(out.map((p) => p.raw)).toEqual([0, -3, 100]);
  });
});

describe("continuationX", () => {
  const pts = [
    { step: 10, x: 100 },
    { step: 20, x: 200 },
    { step: 40, x: 260 },
  ];
  it.each([
    ["step mode: the step itself", 15, "step", 15],
    ["exact step", 20, "time", 200],
    ["between samples, interpolated", 30, "time", 230],
    ["before the first sample", 5, "time", 100],
    ["after the last sample", 50, "time", 260],
  ] as const)("%s", (_, step, mode, want) => expect(continuationX(pts, step, mode)).toBe(want));

  it("has no place without points in time mode", () => {
    expect(continuationX([], 3, "time")).toBeUndefined();
  });
});

describe("stepRange", () => {
  // x is seconds in time mode: the steps need not follow x exactly.
  const pts = [
    { x: 0, step: 0 },
    { x: 10, step: 100 },
    { x: 20, step: 200 },
    { x: 25, step: 180 },
    { x: 30, step: 300 },
  ];
  it.each([
    ["the points inside, widened by one point each side", 9, 21, { min: 0, max: 200 }],
    ["a point out of step order inside", 21, 26, { min: 180, max: 300 }],
    ["no point inside: the two around it", 11, 12, { min: 100, max: 200 }],
    ["the whole range", -5, 35, { min: 0, max: 300 }],
    ["beyond the last point", 40, 50, { min: 300, max: 300 }],
  ] as const)("%s", (_, lo, hi, want) => expect(stepRange(pts, lo, hi)).toEqual(want));

  it("is null without points", () => {
    expect(stepRange([], 0, 10)).toBeNull();
  });
});

describe("comparisonStepRange", () => {
  it("widens each run by its own nearest points", () => {
    // Run a logs every 10 steps, run b every step; a zoom onto 13..17 needs a's steps 10..20.
    const rows = comparisonRows(
      [
        { id: "a", name: "A", points: [0, 10, 20, 30].map((step) => ({ step, value: 1 })) },
        { id: "b", name: "B", points: [11, 12, 13, 14, 15, 16, 17, 18].map((step) => ({ step, value: 2 })) },
      ],
      "step",
      "linear",
    );
    expect(comparisonStepRange(rows, 13, 17)).toEqual({ min: 10, max: 20 });
    expect(comparisonStepRange([], 13, 17)).toBeNull();
  });
});

describe("comparisonRows", () => {
  it("joins runs on the step and sorts rows by x", () => {
    const rows = comparisonRows(
      [
        { id: "a", name: "A", points: [{ step: 2, value: 1 }, { step: 0, value: 3 }] },
        { id: "b", name: "B", points: [{ step: 1, value: 5 }, { step: 2, value: 7 }] },
      ],
      "step",
      "linear",
    );
    expect(rows.map((r) => r.x)).toEqual([0, 1, 2]);
    expect(rows[0].values).toEqual({ a: { display: 3, raw: 3, step: 0 } });
    expect(rows[1].values).toEqual({ b: { display: 5, raw: 5, step: 1 } });
    expect(rows[2].values).toEqual({ a: { display: 1, raw: 1, step: 2 }, b: { display: 7, raw: 7, step: 2 } });
  });

  it("shares a row in time mode when samples fall in the same rounded second", () => {
    const rows = comparisonRows(
      [
        { id: "a", name: "A", points: [{ step: 0, value: 1, time: at(0) }, { step: 1, value: 2, time: at(10.2) }] },
        { id: "b", name: "B", points: [{ step: 7, value: 9, time: at(9.8) }] },
      ],
      "time",
      "log",
    );
    expect(rows).toHaveLength(2);
    // The first point that created the row sets x (unrounded) and step.
    expect(rows[1].x).toBeCloseTo(10.2, 6);
    expect(rows[1].step).toBe(1);
    expect(rows[1].values.a).toEqual({ display: Math.log10(2), raw: 2, step: 1 });
    expect(rows[1].values.b).toEqual({ display: Math.log10(9), raw: 9, step: 7 });
  });

  it("measures time from the earliest sample of all runs, or from the given time", () => {
    const runs = [
      { id: "a", name: "A", points: [{ step: 0, value: 1, time: at(30) }] },
      { id: "b", name: "B", points: [{ step: 0, value: 1, time: at(0) }] },
    ];
    expect(comparisonRows(runs, "time", "linear").map((r) => r.x)).toEqual([0, 30]);
    expect(earliestTime(runs)).toBe(Date.parse(at(0)));
    expect(comparisonRows(runs, "time", "linear", Date.parse(at(-10))).map((r) => r.x)).toEqual([10, 40]);
  });

  it("has no rows without points", () => {
    expect(comparisonRows([{ id: "a", name: "A", points: [] }], "step", "linear")).toEqual([]);
  });
});

describe("palette", () => {
  it("tells forty runs apart: ten colours, then the next dash", () => {
    const styles = Array.from({ length: 40 }, (_, i) => `${paletteColor(i)} ${paletteDash(i).join(",")}`);
    expect(new Set(styles).size).toBe(40);
    expect(new Set(Array.from({ length: 10 }, (_, i) => paletteColor(i))).size).toBe(10);
    expect(paletteDash(9)).toEqual([]);
    expect(paletteColor(10)).toBe(paletteColor(0));
    expect(paletteDash(10)).not.toEqual([]);
  });

  it("fades a colour", () => {
    expect(withAlpha("hsl(25, 95%, 53%)", 0.4)).toBe("hsla(25, 95%, 53%, 0.4)");
  });
});

import type { MetricPoint } from "../api/types";
import { smooth } from "./smoothing";
import { toDisplay, type StepRange, type XMode, type YScale } from "./scale";

/** Milliseconds of an RFC 3339 time, or NaN when absent or unreadable. */
export function timeMs(t: string | undefined): number {
  return t ? Date.parse(t) : NaN;
}

export interface ChartPoint {
  step: number;
  x: number;
  raw: number;
  smoothed: number;
  rawDisplay: number;
  smoothedDisplay: number;
}

/**
 * Points of the single-run chart. x is the step, or in time mode the seconds since `t0` (ms), by
 * default the first point's time (a point without a readable time keeps its step). A zoomed chart
 * passes the whole run's first time so that x does not move with the zoom.
 */
export function singleRunPoints(
  points: MetricPoint[],
  s: number,
  xMode: XMode,
  yScale: YScale,
  t0 = timeMs(points[0]?.time),
): ChartPoint[] {
  const smoothed = smooth(points.map((p) => p.value), s);
  return points.map((p, i) => {
    const t = timeMs(p.time);
    const x = xMode === "time" && !Number.isNaN(t) && !Number.isNaN(t0) ? (t - t0) / 1000 : p.step;
    return {
      step: p.step,
      x,
      raw: p.value,
      smoothed: smoothed[i],
      rawDisplay: toDisplay(p.value, yScale),
      smoothedDisplay: toDisplay(smoothed[i], yScale),
    };
  });
}

/**
 * Where a continuation at `step` is marked. In step mode at the step itself. In time mode at the x of
 * the point with exactly that step, else interpolated between the last point with a smaller step and
 * the first with a larger one, else at whichever of the two exists (undefined without points).
 */
export function continuationX(points: Pick<ChartPoint, "step" | "x">[], step: number, xMode: XMode): number | undefined {
  if (xMode === "step") return step;
  let before: Pick<ChartPoint, "step" | "x"> | undefined;
  let after: Pick<ChartPoint, "step" | "x"> | undefined;
  for (const p of points) {
    if (p.step === step) return p.x;
    if (p.step < step) before = p;
    else if (!after) after = p;
  }
  if (before && after) return before.x + ((step - before.step) / (after.step - before.step)) * (after.x - before.x);
  return (before ?? after)?.x;
}

/**
 * The steps to load for a zoom onto x in [lo, hi]: from the smallest to the largest step of the
 * points inside, widened to the nearest point on either side so that lines reach the chart's edges.
 * Null when there is no point at all. Points need not be sorted.
 */
export function stepRange(points: Pick<ChartPoint, "x" | "step">[], lo: number, hi: number): StepRange {
  let before: Pick<ChartPoint, "x" | "step"> | undefined;
  let after: Pick<ChartPoint, "x" | "step"> | undefined;
  let min = Infinity;
  let max = -Infinity;
  for (const p of points) {
    if (p.x < lo) {
      if (!before || p.x > before.x) before = p;
    } else if (p.x > hi) {
      if (!after || p.x < after.x) after = p;
    } else {
      min = Math.min(min, p.step);
      max = Math.max(max, p.step);
    }
  }
  for (const p of [before, after]) {
    if (!p) continue;
    min = Math.min(min, p.step);
    max = Math.max(max, p.step);
  }
  return min <= max ? { min, max } : null;
}

export interface CompareRun {
  id: string;
  name: string;
  points: MetricPoint[];
}

export interface ComparisonRow {
  x: number;
  step: number;
  /** Per run identifier: the value as plotted, the value as recorded and the run's own step. */
  values: Record<string, { display: number; raw: number; step: number }>;
}

/** Milliseconds of the earliest readable sample time of all runs; Infinity when there is none. */
export function earliestTime(runs: Pick<CompareRun, "points">[]): number {
  let t0 = Infinity;
  for (const r of runs)
    for (const p of r.points) {
      const t = timeMs(p.time);
      if (t < t0) t0 = t;
    }
  return t0;
}

/**
 * Rows of the comparison chart: one per step, or in time mode per whole second since `t0` (ms), by
 * default the earliest sample of all runs. The first point that creates a row sets its x and step;
 * rows ascend by x.
 */
export function comparisonRows(
  runs: CompareRun[],
  xMode: XMode,
  yScale: YScale,
  t0 = xMode === "time" ? earliestTime(runs) : Infinity,
): ComparisonRow[] {
  const rows = new Map<number, ComparisonRow>();
  for (const r of runs) {
    for (const p of r.points) {
      let key = p.step;
      let x = p.step;
      const t = timeMs(p.time);
      if (xMode === "time" && !Number.isNaN(t) && Number.isFinite(t0)) {
        x = (t - t0) / 1000;
        key = Math.round(x);
      }
      let row = rows.get(key);
      if (!row) {
        row = { x, step: p.step, values: {} };
        rows.set(key, row);
      }
      row.values[r.id] = { display: toDisplay(p.value, yScale), raw: p.value, step: p.step };
    }
  }
  return [...rows.values()].sort((a, b) => a.x - b.x);
}

/** The steps to load for a comparison zoom onto x in [lo, hi]: the union of each run's `stepRange`. */
export function comparisonStepRange(rows: ComparisonRow[], lo: number, hi: number): StepRange {
  const perRun = new Map<string, Pick<ChartPoint, "x" | "step">[]>();
  for (const row of rows)
    for (const [id, v] of Object.entries(row.values)) {
      const pts = perRun.get(id) ?? perRun.set(id, []).get(id)!;
      pts.push({ x: row.x, step: v.step });
    }
  return unionStepRange([...perRun.values()], lo, hi);
}

/** The union of the `stepRange` of each run's points. */
export function unionStepRange(perRun: Pick<ChartPoint, "x" | "step">[][], lo: number, hi: number): StepRange {
  let union: StepRange = null;
  for (const pts of perRun) {
    const r = stepRange(pts, lo, hi);
    if (r) union = union ? { min: Math.min(union.min, r.min), max: Math.max(union.max, r.max) } : r;
  }
  return union;
}

/** The comparison palette: ten colours apart in hue or lightness, on light and dark backgrounds alike. */
export const PALETTE = [
  "hsl(25, 95%, 53%)",
  "hsl(142, 71%, 45%)",
  "hsl(217, 91%, 60%)",
  "hsl(292, 84%, 61%)",
  "hsl(48, 96%, 53%)",
  "hsl(0, 84%, 60%)",
  "hsl(187, 85%, 43%)",
  "hsl(262, 83%, 58%)",
  "hsl(28, 60%, 40%)",
  "hsl(330, 81%, 60%)",
];

/** Line dashes (canvas pixels) of each round through the palette: solid, dashed, dotted, dash-dot. */
export const DASHES: number[][] = [[], [6, 4], [2, 3], [10, 3, 2, 3]];

export function paletteColor(position: number): string {
  return PALETTE[position % PALETTE.length];
}

/** The dash of the run at `position`: solid for the first ten, then the next dash each ten runs. */
export function paletteDash(position: number): number[] {
  return DASHES[Math.floor(position / PALETTE.length) % DASHES.length];
}

/** The same hsl colour at the given opacity. */
export function withAlpha(hsl: string, alpha: number): string {
  return hsl.replace(/^hsl\((.*)\)$/, `hsla($1, ${alpha})`);
}

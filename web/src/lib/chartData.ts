import type { MetricPoint } from "../api/types";
import { smooth } from "./smoothing";
import { toDisplay, type XMode, type YScale } from "./scale";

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
 * Points of the single-run chart. x is the step, or in time mode the seconds since the first
 * point's time (a point without a readable time keeps its step).
 */
export function singleRunPoints(points: MetricPoint[], s: number, xMode: XMode, yScale: YScale): ChartPoint[] {
  const t0 = points.length ? timeMs(points[0].time) : NaN;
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

export interface CompareRun {
  id: string;
  name: string;
  points: MetricPoint[];
}

export interface ComparisonRow {
  x: number;
  step: number;
  /** Per run identifier: the value as plotted and the value as recorded. */
  values: Record<string, { display: number; raw: number }>;
}

/**
 * Rows of the comparison chart: one per step, or in time mode per whole second since the earliest
 * sample of all runs. The first point that creates a row sets its x and step; rows ascend by x.
 */
export function comparisonRows(runs: CompareRun[], xMode: XMode, yScale: YScale): ComparisonRow[] {
  let t0 = Infinity;
  if (xMode === "time") {
    for (const r of runs) for (const p of r.points) {
      const t = timeMs(p.time);
      if (t < t0) t0 = t;
    }
  }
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
      row.values[r.id] = { display: toDisplay(p.value, yScale), raw: p.value };
    }
  }
  return [...rows.values()].sort((a, b) => a.x - b.x);
}

/** The comparison palette; run i takes entry i mod 5. */
export const PALETTE = [
  "hsl(25, 95%, 53%)",
  "hsl(142, 71%, 45%)",
  "hsl(217, 91%, 60%)",
  "hsl(292, 84%, 61%)",
  "hsl(48, 96%, 53%)",
];

export function paletteColor(position: number): string {
  return PALETTE[position % PALETTE.length];
}

/** The same hsl colour at the given opacity. */
export function withAlpha(hsl: string, alpha: number): string {
  return hsl.replace(/^hsl\((.*)\)$/, `hsla($1, ${alpha})`);
}

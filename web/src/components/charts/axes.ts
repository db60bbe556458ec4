import uPlot from "uplot";
import { formatCompact, formatElapsed, formatMetricValue, formatSignificant } from "../../lib/format";
import { fromDisplay, toDisplay, type XMode, type YScale } from "../../lib/scale";
import { logTicks, niceTicks, stepTicks, tickValues } from "../../lib/ticks";
import { axisSize } from "./UPlotChart";
import type { ChartTheme } from "./theme";
import { zoomCursor } from "./zoom";

export const xLabel = (xMode: XMode) => (xMode === "step" ? formatCompact : formatElapsed);

/**
 * Charts keep their uPlot instance across data refreshes; scales, ticks, markers and tooltips read
 * the current data and zoom through getters so that only a change of settings rebuilds the chart.
 *
 * The x scale spans exactly the x range in view: the zoom, else the smallest to the largest x (a
 * little around a single value). Whatever range uPlot proposes is replaced by it. */
export function xScale(view: () => [number, number]): uPlot.Scale {
  return {
    time: false,
    range: () => {
      const [min, max] = view();
      return min === max ? [min - 1, max + 1] : [min, max];
    },
  };
}

/** A log axis labels its round ticks plainly (0.5, 1, 2); a linear one in the metric value format. */
export const valueLabel = (scale: YScale) => (scale === "log" ? (v: number) => formatSignificant(v, 3) : formatMetricValue);

/** How many ticks fit along `px` CSS pixels, one per 30 (50 across, where labels are wider). */
export function tickRoom(px: number, across = false): number {
  return Math.max(2, Math.floor(px / (across ? 50 : 30)));
}

/**
 * Ticks of a value axis between the scale's bounds, in the axis's units, each labelled differently
 * by `label`: round values by the linear rule, or by the log rule for a log axis whose positions are log10 of the values
 * (`positions` "log10", the metric charts) or the values themselves (uPlot's own log scale).
 */
export function valueSplits(scale: YScale, label: (v: number) => string, positions: "log10" | "values" = "log10", across = false): uPlot.Axis.Splits {
  return (u, _axis, min, max) => {
    const room = tickRoom((across ? u.bbox.width : u.bbox.height) / uPlot.pxRatio, across);
    if (scale === "linear") return niceTicks(min, max, label, room);
    const [lo, hi] = positions === "log10" ? [fromDisplay(min, scale), fromDisplay(max, scale)] : [min, max];
    const ticks = logTicks(lo, hi, label, room);
    return positions === "log10" ? ticks.map((v) => toDisplay(v, scale)) : ticks;
  };
}

/**
 * Dashed grid, x ticks by the step or time tick rule over the range in view, y ticks by the value
 * tick rule (powers of ten and their 2× and 5× in log mode).
 */
export function chartAxes(theme: ChartTheme, view: () => [number, number], xMode: XMode, yScale: YScale): uPlot.Axis[] {
  const label = xLabel(xMode);
  const ticks = xMode === "step" ? stepTicks : tickValues;
  const common = {
    stroke: theme.text,
    font: theme.font,
    grid: { stroke: theme.grid, width: 1, dash: [3, 3] },
    ticks: { stroke: theme.grid, width: 1, size: 4 },
  };
  return [
    {
      ...common,
      splits: () => ticks(...view(), label),
      values: (u, splits) => thinLabels(u, splits.map(label)),
    },
    {
      ...common,
      splits: valueSplits(yScale, valueLabel(yScale)),
      values: (_u, splits) => splits.map((v) => valueLabel(yScale)(fromDisplay(v, yScale))),
      size: axisSize,
    },
  ];
}

/** What every zoomable chart shares: no uPlot legend, the zoom cursor, the x scale over the view, the axes. */
export function chartBase(theme: ChartTheme, view: () => [number, number], xMode: XMode, yScale: YScale) {
  return { legend: { show: false }, cursor: zoomCursor, scales: { x: xScale(view) }, axes: chartAxes(theme, view, xMode, yScale) };
}

/**
 * On a narrow chart (a phone) the ticks stay where the tick rule puts them, but only every other
 * one is labelled so that the labels do not run into each other.
 */
function thinLabels(u: uPlot, labels: string[]): string[] {
  const widest = labels.reduce((m, l) => Math.max(m, l.length), 0) * 6.5 + 8;
  const room = u.bbox.width / uPlot.pxRatio / Math.max(1, labels.length);
  if (room >= widest) return labels;
  const step = Math.ceil(widest / room);
  return labels.map((l, i) => (i % step === 0 ? l : ""));
}

/** Range of x values, ignoring anything that is not a finite number. */
export function extent(xs: number[]): [number, number] {
  let min = Infinity;
  let max = -Infinity;
  for (const x of xs) {
    if (!Number.isFinite(x)) continue;
    if (x < min) min = x;
    if (x > max) max = x;
  }
  return min <= max ? [min, max] : [0, 0];
}

import { useMemo } from "react";
import uPlot from "uplot";
import { formatMetricValue, formatSignificant } from "../../lib/format";
import type { YScale } from "../../lib/scale";
import { valueSplits } from "./axes";
import { chartTheme, useDark } from "./theme";
import { axisSize, UPlotChart } from "./UPlotChart";

export interface ScatterPoint {
  x: number | string;
  y: number;
  best: boolean;
}

const BLUE = "#3b82f6";
const BEST = "#eab308";
const BEST_CENTRE = "#a16207";

/**
 * Parameter value against metric value, one dot per run. The x axis is numeric when the first
 * point's x is a number (on a log axis when `xScale` says so), else one slot per distinct text. The
 * best run is a larger yellow dot.
 */
export function ScatterChart({ points, height, xScale = "linear" }: { points: ScatterPoint[]; height: number; xScale?: YScale }) {
  const dark = useDark();
  const numeric = typeof points[0]?.x === "number";

  const { data, categories } = useMemo(() => {
    const cats: string[] = [];
    const xOf = (x: number | string) => {
      if (numeric) return typeof x === "number" ? x : Number.NaN;
      const text = String(x);
      let i = cats.indexOf(text);
      if (i < 0) i = cats.push(text) - 1;
      return i;
    };
    const pts = points.map((p) => ({ ...p, xv: xOf(p.x) })).filter((p) => Number.isFinite(p.xv));
    pts.sort((a, b) => a.xv - b.xv);
    const d: uPlot.AlignedData = [pts.map((p) => p.xv), pts.map((p) => p.y), pts.map((p) => (p.best ? 1 : 0))];
    return { data: d, categories: cats };
  }, [points, numeric]);

  const options = useMemo(() => {
    const theme = chartTheme();
    void dark;
    const xs = data[0] as number[];
    const lo = xs.length ? xs[0] : 0;
    const hi = xs.length ? xs[xs.length - 1] : 0;
    const pad = numeric ? (hi - lo || Math.abs(lo) || 1) * 0.05 : 0.5;
    const log = numeric && xScale === "log" && lo > 0;
    const xLabel = (v: number) => formatSignificant(v, 4);
    const common = {
      stroke: theme.text,
      font: theme.font,
      grid: { stroke: theme.grid, width: 1, dash: [3, 3] },
      ticks: { stroke: theme.grid, width: 1, size: 4 },
    };
    const dots = (u: uPlot) => {
      const ys = u.data[1];
      const best = u.data[2];
      const ctx = u.ctx;
      const r = uPlot.pxRatio;
      ctx.save();
      // Ordinary runs first, so the best run's dot stays on top.
      for (const pass of [0, 1]) {
        for (let i = 0; i < xs.length; i++) {
          const y = ys[i];
          if (y == null || best[i] !== pass) continue;
          const cx = u.valToPos(xs[i], "x", true);
          const cy = u.valToPos(y, "y", true);
          ctx.beginPath();
          ctx.fillStyle = pass ? BEST : BLUE;
          ctx.arc(cx, cy, (pass ? 8 : 6) * r, 0, 2 * Math.PI);
          ctx.fill();
          if (pass) {
            ctx.beginPath();
            ctx.fillStyle = BEST_CENTRE;
            ctx.arc(cx, cy, 4 * r, 0, 2 * Math.PI);
            ctx.fill();
          }
        }
      }
      ctx.restore();
    };
    const opts: Omit<uPlot.Options, "width" | "height"> = {
      legend: { show: false },
      cursor: { show: false, drag: { x: false, y: false, setScale: false } },
      scales: {
        x: log ? { time: false, distr: 3, log: 10, range: () => [lo / 1.25, hi * 1.25] } : { time: false, range: () => [lo - pad, hi + pad] },
        flag: { range: [0, 1] },
      },
      axes: [
        numeric
          ? {
              ...common,
              splits: valueSplits(log ? "log" : "linear", xLabel, "values", true),
              // uPlot would label only the powers of ten of a log axis; the tick rule already chose.
              filter: (_u, splits) => splits,
              values: (_u, splits) => splits.map(xLabel),
            }
          : {
              ...common,
              splits: () => categories.map((_, i) => i),
              values: (_u, splits) => splits.map((i) => categories[i] ?? ""),
            },
        { ...common, size: axisSize, splits: valueSplits("linear", formatMetricValue), values: (_u, splits) => splits.map(formatMetricValue) },
      ],
      series: [
        {},
        { paths: () => null, points: { show: false } },
        { scale: "flag", paths: () => null, points: { show: false } },
      ],
      hooks: { draw: [dots] },
    };
    return opts;
  }, [data, categories, numeric, xScale, dark]);

  return <UPlotChart options={options} data={data} height={height} testId="scatter-chart" />;
}

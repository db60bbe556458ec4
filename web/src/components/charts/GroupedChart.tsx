import { useMemo, useRef } from "react";
import uPlot from "uplot";
import { paletteColor, paletteDash, singleRunPoints, unionStepRange, withAlpha } from "../../lib/chartData";
import { formatElapsed, formatMetricValue, formatStep } from "../../lib/format";
import type { ChartSettings } from "../../hooks/useChartSettings";
import { groupCurves, type Group } from "../../lib/grouping";
import { toDisplay } from "../../lib/scale";
import { chartBase, extent } from "./axes";
import { ComparedFrame } from "./ComparedFrame";
import { useComparedChart, type ComparedRun } from "./comparedSeries";
import { chartTheme } from "./theme";
import { tooltipPlugin } from "./UPlotChart";
import { zoomPlugin } from "./zoom";

/** Buckets across the chart's width. */
const BUCKETS = 300;

/** One metric of several runs in groups: per group its mean as a line inside a shaded band. */
export function GroupedChart({
  runs: runsProp,
  groups,
  metric,
  height,
  settings: { xMode, yScale, band },
}: {
  runs: ComparedRun[];
  groups: Group[];
  metric: string;
  height: number;
  settings: ChartSettings;
}) {
  const chart = useComparedChart(runsProp, metric, xMode);
  const { highlighted, dark, zoom, setZoom, shown, t0 } = chart;
  const perRun = useMemo(
    () => shown.map((s) => singleRunPoints(s?.points ?? [], 0, xMode, "linear", t0).map((p) => ({ x: p.x, y: p.raw, step: p.step }))),
    [shown, xMode, t0],
  );
  // Steps are whole; seconds are bucketed no finer than the comparison chart's whole seconds.
  const { x, curves } = useMemo(() => groupCurves(perRun, groups, band, BUCKETS, 1), [perRun, groups, band]);
  const [min, max] = useMemo(() => extent(x), [x]);
  const view: [number, number] = zoom?.x ?? [min, max];

  const shownOf = (v: number | null) => (v === null ? null : toDisplay(v, yScale));
  const data = useMemo<uPlot.AlignedData>(
    () => [x, ...curves.flatMap((c) => [c.upper.map(shownOf), c.lower.map(shownOf), c.mean.map(shownOf)])],
    [x, curves, yScale],
  );

  const live = useRef({ perRun, view, x, curves });
  live.current = { perRun, view, x, curves };

  const options = useMemo(() => {
    const viewOf = () => live.current.view;
    const theme = chartTheme();
    void dark;
    const hl = groups.some((g) => g.label === highlighted) ? highlighted : null;
    const edge = { stroke: "transparent", width: 0, points: { show: false } };
    const series: uPlot.Series[] = [
      {},
      ...groups.flatMap((g, i) => {
        const color = paletteColor(i);
        const faded = hl !== null && g.label !== hl;
        return [
          edge,
          edge,
          {
            label: g.label,
            stroke: faded ? withAlpha(color, 0.4) : color,
            dash: paletteDash(i),
            width: g.label === hl ? 3 : 2,
            paths: uPlot.paths.spline!(),
            points: { show: false },
            spanGaps: true,
          },
        ];
      }),
    ];
    const bands: uPlot.Band[] = groups.map((g, i) => ({
      series: [1 + 3 * i, 2 + 3 * i],
      fill: withAlpha(paletteColor(i), hl !== null && g.label !== hl ? 0.05 : 0.15),
    }));
    const tooltip = tooltipPlugin((_u, idx) => {
      const { x: xs, curves: cs } = live.current;
      if (idx >= xs.length) return null;
      const header = xMode === "step" ? formatStep(xs[idx]) : formatElapsed(xs[idx]);
      const rows = groups.flatMap((g, i) => {
        const c = cs[i];
        const m = c?.mean[idx];
        if (m === null || m === undefined) return [];
        const value = `${formatMetricValue(m)} (${formatMetricValue(c.lower[idx]!)} – ${formatMetricValue(c.upper[idx]!)})`;
        return [{ color: paletteColor(i), label: g.label, value }];
      });
      return { header, rows };
    });
    const opts: Omit<uPlot.Options, "width" | "height"> = {
      ...chartBase(theme, viewOf, xMode, yScale),
      series,
      bands,
      plugins: [tooltip, zoomPlugin((lo, hi) => unionStepRange(live.current.perRun, lo, hi), setZoom)],
    };
    return opts;
  }, [groups, highlighted, xMode, yScale, dark, setZoom]);

  return (
    <ComparedFrame
      chart={chart}
      empty={x.length === 0}
      height={height}
      options={options}
      data={data}
      testId="grouped-chart"
      legend={groups.map((g, i) => ({ key: g.label, label: g.label, color: paletteColor(i), dash: paletteDash(i) }))}
    />
  );
}

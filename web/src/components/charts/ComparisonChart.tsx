import { useMemo, useRef } from "react";
import uPlot from "uplot";
import { comparisonRows, comparisonStepRange, paletteColor, paletteDash, withAlpha } from "../../lib/chartData";
import { formatElapsed, formatMetricValue, formatStep } from "../../lib/format";
import type { ChartSettings } from "../../hooks/useChartSettings";
import { chartBase, extent } from "./axes";
import { useComparedChart, type ComparedRun } from "./comparedSeries";
import { ComparedFrame } from "./ComparedFrame";
import { chartTheme } from "./theme";
import { tooltipPlugin } from "./UPlotChart";
import { zoomPlugin } from "./zoom";

/** One metric of several runs, one coloured line each, with a clickable legend. */
export function ComparisonChart({
  runs: runsProp,
  metric,
  height,
  settings: { xMode, yScale },
}: {
  runs: ComparedRun[];
  metric: string;
  height: number;
  settings: ChartSettings;
}) {
  const chart = useComparedChart(runsProp, metric, xMode);
  const { runs, highlighted, dark, zoom, setZoom, shown, t0 } = chart;
  const rows = useMemo(
    () => comparisonRows(runs.map((r, i) => ({ ...r, points: shown[i]?.points ?? [] })), xMode, yScale, t0),
    [runs, shown, xMode, yScale, t0],
  );
  const [min, max] = useMemo(() => extent(rows.map((r) => r.x)), [rows]);
  const view: [number, number] = zoom?.x ?? [min, max];

  // A highlighted run is drawn last, on top of the others.
  const order = useMemo(() => {
    const idx = runs.map((_, i) => i);
    const h = runs.findIndex((r) => r.id === highlighted);
    return h < 0 ? idx : [...idx.filter((i) => i !== h), h];
  }, [runs, highlighted]);

  const data = useMemo<uPlot.AlignedData>(
    () => [rows.map((r) => r.x), ...order.map((i) => rows.map((row) => row.values[runs[i].id]?.display ?? null))],
    [rows, order, runs],
  );

  const live = useRef({ rows, view });
  live.current = { rows, view };

  const options = useMemo(() => {
    const viewOf = () => live.current.view;
    const theme = chartTheme();
    void dark;
    const hl = runs.some((r) => r.id === highlighted) ? highlighted : null;
    const series: uPlot.Series[] = [
      {},
      ...order.map((i) => {
        const color = paletteColor(i);
        const on = runs[i].id === hl;
        return {
          label: runs[i].name,
          stroke: hl && !on ? withAlpha(color, 0.4) : color,
          width: on ? 3 : 2,
          dash: paletteDash(i),
          paths: uPlot.paths.spline!(),
          points: { show: false },
          // A run's own samples are joined across rows that only other runs fill.
          spanGaps: true,
        };
      }),
    ];

    // Dashed horizontal line at the first run's plotted value in the hovered row.
    let ref: HTMLDivElement;
    const refLine: uPlot.Plugin = {
      hooks: {
        init: (u) => {
          ref = document.createElement("div");
          ref.className = "pointer-events-none absolute left-0 w-full border-t border-dashed";
          ref.style.borderColor = theme.muted;
          ref.style.display = "none";
          u.over.appendChild(ref);
          u.over.addEventListener("mouseleave", () => (ref.style.display = "none"));
        },
        setCursor: (u) => {
          const idx = u.cursor.idx;
          const row = idx == null || (u.cursor.left ?? -1) < 0 ? undefined : live.current.rows[idx];
          const first = row && runs.map((r) => row.values[r.id]).find((v) => v !== undefined);
          if (!first || !Number.isFinite(first.display)) {
            ref.style.display = "none";
            return;
          }
          ref.style.display = "block";
          ref.style.top = `${u.valToPos(first.display, "y")}px`;
        },
      },
    };

    const tooltip = tooltipPlugin((_u, idx) => {
      const row = live.current.rows[idx];
      if (!row) return null;
      const header = xMode === "step" ? formatStep(row.x) : formatElapsed(row.x);
      const lines = runs.flatMap((r, i) => {
        const v = row.values[r.id];
        return v ? [{ color: paletteColor(i), label: r.name, value: formatMetricValue(v.raw) }] : [];
      });
      return { header, rows: lines };
    });

    const opts: Omit<uPlot.Options, "width" | "height"> = {
      ...chartBase(theme, viewOf, xMode, yScale),
      series,
      plugins: [refLine, tooltip, zoomPlugin((lo, hi) => comparisonStepRange(live.current.rows, lo, hi), setZoom)],
    };
    return opts;
  }, [order, runs, highlighted, xMode, yScale, dark, setZoom]);

  return (
    <ComparedFrame
      chart={chart}
      empty={rows.length === 0}
      height={height}
      options={options}
      data={data}
      testId="comparison-chart"
      legend={runs.map((r, i) => ({ key: r.id, label: r.name, color: paletteColor(i), dash: paletteDash(i) }))}
    />
  );
}

import { useMemo, useRef, useState } from "react";
import { useQueries } from "@tanstack/react-query";
import uPlot from "uplot";
import { comparisonSeriesOptions } from "../../api/queries";
import { comparisonRows, comparisonStepRange, earliestTime, paletteColor, withAlpha } from "../../lib/chartData";
import { formatCompact, formatElapsed, formatMetricValue } from "../../lib/format";
import type { XMode, YScale } from "../../lib/scale";
import { Skeleton } from "../ui/Skeleton";
import { cn } from "../ui/cn";
import { chartAxes, extent, xScale } from "./axes";
import { chartTheme, useDark } from "./theme";
import { tooltipPlugin, UPlotChart } from "./UPlotChart";
import { useZoom, zoomCursor, ZoomFrame, zoomPlugin } from "./zoom";

/** The array of the previous render as long as every item is the same object as before. */
function useSameItems<T>(items: T[]): T[] {
  const kept = useRef(items);
  if (items.length !== kept.current.length || items.some((x, i) => x !== kept.current[i])) kept.current = items;
  return kept.current;
}

export interface ComparedRun {
  id: string;
  name: string;
}

/** One metric of several runs, one coloured line each, with a clickable legend. */
export function ComparisonChart({
  runs: runsProp,
  metric,
  height,
  xMode,
  yScale,
}: {
  runs: ComparedRun[];
  metric: string;
  height: number;
  xMode: XMode;
  yScale: YScale;
}) {
  // Callers build the list afresh on every render; only a change of its content matters.
  const runsKey = JSON.stringify(runsProp.map((r) => [r.id, r.name]));
  const runs = useMemo(() => runsProp, [runsKey]);
  const [highlighted, setHighlighted] = useState<string | null>(null);
  const dark = useDark();
  const [zoom, setZoom] = useZoom(`${metric}\n${xMode}`);
  // The whole runs stay loaded while zoomed (time mode measures from their earliest sample); a
  // zoomed run shows its whole series until its zoomed one arrives.
  const whole = useQueries({ queries: runs.map((r) => comparisonSeriesOptions(r.id, metric, null)) });
  const zoomed = useQueries({
    queries: zoom ? runs.map((r) => comparisonSeriesOptions(r.id, metric, zoom.steps)) : [],
  });
  const loading = whole.some((q) => q.isPending);
  // The query results arrays are new on every render; their data objects are not.
  const wholeData = useSameItems(whole.map((q) => q.data));
  const shown = useSameItems(runs.map((_, i) => zoomed[i]?.data ?? wholeData[i]));

  const t0 = useMemo(() => earliestTime(wholeData.map((d) => ({ points: d?.points ?? [] }))), [wholeData]);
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
      const header = xMode === "step" ? `Step ${formatCompact(row.x)}` : formatElapsed(row.x);
      const lines = runs.flatMap((r, i) => {
        const v = row.values[r.id];
        return v ? [{ color: paletteColor(i), label: r.name, value: formatMetricValue(v.raw) }] : [];
      });
      return { header, rows: lines };
    });

    const opts: Omit<uPlot.Options, "width" | "height"> = {
      legend: { show: false },
      cursor: zoomCursor,
      scales: { x: xScale(viewOf) },
      axes: chartAxes(theme, viewOf, xMode, yScale),
      series,
      plugins: [refLine, tooltip, zoomPlugin((lo, hi) => comparisonStepRange(live.current.rows, lo, hi), setZoom)],
    };
    return opts;
  }, [order, runs, highlighted, xMode, yScale, dark, setZoom]);

  if (loading) return <Skeleton style={{ height }} />;
  if (rows.length === 0)
    return (
      <div className="flex items-center justify-center text-muted-foreground" style={{ height }}>
        No data points
      </div>
    );

  return (
    <div>
      <ZoomFrame zoom={zoom} setZoom={setZoom}>
        <UPlotChart options={options} data={data} height={height} testId="comparison-chart" rescaleOn={zoom} />
      </ZoomFrame>
      <div className="mt-2 flex flex-wrap justify-center gap-x-3 gap-y-1" style={{ fontSize: 9 }} data-testid="chart-legend">
        {runs.map((r, i) => (
          <button
            key={r.id}
            type="button"
            aria-pressed={highlighted === r.id}
            onClick={() => setHighlighted((h) => (h === r.id ? null : r.id))}
            className={cn(
              "inline-flex cursor-pointer items-center gap-1",
              highlighted === r.id && "font-bold underline",
            )}
          >
            <span className="inline-block h-0.5 w-3" style={{ background: paletteColor(i) }} />
            {r.name}
          </button>
        ))}
      </div>
    </div>
  );
}

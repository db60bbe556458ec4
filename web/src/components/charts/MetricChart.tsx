import { useMemo, useRef } from "react";
import uPlot from "uplot";
import { indexingProgress, useMetricSeries } from "../../api/queries";
import type { Continuation } from "../../api/types";
import type { ChartSettings } from "../../hooks/useChartSettings";
import { continuationX, singleRunPoints, stepRange, timeMs } from "../../lib/chartData";
import { formatElapsed, formatMetricValue, formatStep } from "../../lib/format";
import { IndexingProgress } from "../IndexingProgress";
import { Skeleton } from "../ui/Skeleton";
import { chartBase, extent } from "./axes";
import { chartTheme, useDark } from "./theme";
import { tooltipPlugin, UPlotChart } from "./UPlotChart";
import { useZoom, ZoomFrame, zoomPlugin } from "./zoom";

const MARKER_COLOR = "#888";

/** One metric of one run, optionally smoothed, with its continuations as dashed vertical lines. */
export function MetricChart({
  runId,
  metric,
  running,
  height = 300,
  settings: { smoothing, xMode, yScale },
  continuations,
}: {
  runId: string;
  metric: string;
  running: boolean;
  height?: number;
  settings: ChartSettings;
  continuations: Continuation[];
}) {
  const [zoom, setZoom] = useZoom(xMode);
  // The whole run stays loaded while zoomed: time mode measures from its first sample.
  const whole = useMetricSeries(runId, metric, running, null);
  const zoomed = useMetricSeries(runId, metric, running, zoom?.steps ?? null);
  const shown = zoomed.data ?? whole.data;
  const t0 = timeMs(whole.data?.points?.[0]?.time);
  const dark = useDark();

  const points = useMemo(() => {
    const pts = singleRunPoints(shown?.points ?? [], smoothing, xMode, yScale, t0);
    // uPlot needs ascending x; in time mode a resumed run may log out of order.
    return xMode === "time" ? [...pts].sort((a, b) => a.x - b.x) : pts;
  }, [shown, t0, smoothing, xMode, yScale]);

  const smoothed = smoothing > 0;
  const [min, max] = useMemo(() => extent(points.map((p) => p.x)), [points]);
  const view: [number, number] = zoom?.x ?? [min, max];

  const data = useMemo<uPlot.AlignedData>(() => {
    const xs = points.map((p) => p.x);
    const raw = points.map((p) => p.rawDisplay);
    return smoothed ? [xs, raw, points.map((p) => p.smoothedDisplay)] : [xs, raw];
  }, [points, smoothed]);

  const markerXs = useMemo(
    () =>
      continuations
        .map((c) => (typeof c.step === "number" ? continuationX(points, c.step, xMode) : undefined))
        .filter((x): x is number => x !== undefined),
    [continuations, points, xMode],
  );

  const live = useRef({ points, markerXs, view });
  live.current = { points, markerXs, view };

  const options = useMemo(() => {
    const theme = chartTheme();
    void dark;
    const viewOf = () => live.current.view;
    const line = { paths: uPlot.paths.spline!(), points: { show: false } };
    const series: uPlot.Series[] = [
      {},
      smoothed
        ? { ...line, label: "raw", stroke: theme.muted, width: 1, alpha: 0.3 }
        : { ...line, label: metric, stroke: theme.primary, width: 2 },
    ];
    if (smoothed) series.push({ ...line, label: "smoothed", stroke: theme.primary, width: 2 });

    const drawMarkers = (u: uPlot) => {
      const ctx = u.ctx;
      const { top, height: h } = u.bbox;
      ctx.save();
      ctx.strokeStyle = MARKER_COLOR;
      ctx.lineWidth = 2 * uPlot.pxRatio;
      ctx.setLineDash([5 * uPlot.pxRatio, 5 * uPlot.pxRatio]);
      for (const x of live.current.markerXs) {
        if (x < u.scales.x.min! || x > u.scales.x.max!) continue;
        const px = Math.round(u.valToPos(x, "x", true));
        ctx.beginPath();
        ctx.moveTo(px, top);
        ctx.lineTo(px, top + h);
        ctx.stroke();
      }
      ctx.restore();
    };

    const tooltip = tooltipPlugin((u, idx) => {
      const p = live.current.points[idx];
      if (!p) return null;
      void u;
      const rows = [{ value: `Value: ${formatMetricValue(p.raw)}` }];
      if (smoothed) rows.push({ value: `Smoothed: ${formatMetricValue(p.smoothed)}` });
      const header =
        xMode === "time" ? `${formatStep(p.step)} (${formatElapsed(p.x)})` : formatStep(p.step);
      return { header, rows };
    });

    const opts: Omit<uPlot.Options, "width" | "height"> = {
      ...chartBase(theme, viewOf, xMode, yScale),
      series,
      plugins: [tooltip, zoomPlugin((lo, hi) => stepRange(live.current.points, lo, hi), setZoom)],
      hooks: { draw: [drawMarkers] },
    };
    return opts;
  }, [smoothed, xMode, yScale, metric, dark, setZoom]);

  const indexing = indexingProgress(whole);
  if (indexing) return <IndexingProgress progress={indexing} style={{ height }} />;
  if (whole.isPending) return <Skeleton style={{ height }} />;
  if (points.length === 0)
    return (
      <div className="flex items-center justify-center text-muted-foreground" style={{ height }}>
        No data points
      </div>
    );
  return (
    <ZoomFrame zoom={zoom} setZoom={setZoom}>
      <UPlotChart
        options={options}
        data={data}
        height={height}
        testId="metric-chart"
        redrawOn={markerXs}
        rescaleOn={zoom}
      />
    </ZoomFrame>
  );
}

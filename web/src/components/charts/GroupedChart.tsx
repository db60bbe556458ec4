import { useMemo, useRef, useState } from "react";
import uPlot from "uplot";
import { ApiError } from "../../api/client";
import { indexingProgress, useGroups, type GroupRequest } from "../../api/queries";
import { paletteColor, paletteDash, withAlpha } from "../../lib/chartData";
import { formatMetricValue, formatStep, plural } from "../../lib/format";
import type { ChartSettings } from "../../hooks/useChartSettings";
import { groupCurves } from "../../lib/groupCurves";
import { toDisplay } from "../../lib/scale";
import { chartBase, extent } from "./axes";
import { ComparedFrame } from "./ComparedFrame";
import { chartTheme, useDark } from "./theme";
import { tooltipPlugin } from "./UPlotChart";
import { useZoom, zoomPlugin } from "./zoom";

// The band is drawn strongly enough to read on the light and the dark background alike, its edges as
// thin lines; a faded group (another one highlighted) keeps a trace of it.
const BAND_FILL = 0.28;
const BAND_EDGE = 0.6;
const FADED = 0.08;

/**
 * One metric of the runs a filter selects, grouped by a key on the server: per group its mean as a
 * line inside a shaded band, over steps. A refused key or filter shows the server's words.
 */
export function GroupedChart({ request, height, settings: { yScale, band } }: { request: GroupRequest; height: number; settings: ChartSettings }) {
  const answer = useGroups(request);
  const [highlighted, setHighlighted] = useState<string | null>(null);
  const dark = useDark();
  const [zoom, setZoom] = useZoom(`${request.metric}\n${request.by}`);
  const groups = answer.data?.groups ?? [];
  const { x, curves } = useMemo(() => groupCurves(request.by, groups, band), [request.by, groups, band]);
  const [min, max] = useMemo(() => extent(x), [x]);
  const view: [number, number] = zoom?.x ?? [min, max];

  const shownOf = (v: number | null) => (v === null ? null : toDisplay(v, yScale));
  const data = useMemo<uPlot.AlignedData>(
    () => [x, ...curves.flatMap((c) => [c.upper.map(shownOf), c.lower.map(shownOf), c.mean.map(shownOf)])],
    [x, curves, yScale],
  );
  const labels = curves.map((c) => c.label);
  const labelsKey = JSON.stringify(labels);

  const live = useRef({ view, x, curves });
  live.current = { view, x, curves };

  const options = useMemo(() => {
    const theme = chartTheme();
    void dark;
    const hl = labels.includes(highlighted ?? "") ? highlighted : null;
    const faded = (label: string) => hl !== null && label !== hl;
    const series: uPlot.Series[] = [
      {},
      ...labels.flatMap((label, i) => {
        const color = paletteColor(i);
        const edge = { stroke: withAlpha(color, faded(label) ? FADED : BAND_EDGE), width: 1, points: { show: false }, spanGaps: true };
        return [
          edge,
          edge,
          {
            label,
            stroke: faded(label) ? withAlpha(color, 0.4) : color,
            dash: paletteDash(i),
            width: label === hl ? 3 : 2,
            points: { show: false },
            spanGaps: true,
          },
        ];
      }),
    ];
    const bands: uPlot.Band[] = labels.map((label, i) => ({
      series: [1 + 3 * i, 2 + 3 * i],
      fill: withAlpha(paletteColor(i), faded(label) ? FADED : BAND_FILL),
    }));
    const tooltip = tooltipPlugin((_u, idx) => {
      const { x: xs, curves: cs } = live.current;
      if (idx >= xs.length) return null;
      const rows = cs.flatMap((c, i) => {
        const m = c.mean[idx];
        if (m === null || m === undefined) return [];
        const value = `${formatMetricValue(m)} (${formatMetricValue(c.lower[idx]!)} – ${formatMetricValue(c.upper[idx]!)}, ${plural(c.n[idx]!, "run")})`;
        return [{ color: paletteColor(i), label: c.label, value }];
      });
      return { header: formatStep(xs[idx]), rows };
    });
    const opts: Omit<uPlot.Options, "width" | "height"> = {
      ...chartBase(theme, () => live.current.view, "step", yScale),
      series,
      bands,
      plugins: [tooltip, zoomPlugin((lo, hi) => ({ min: Math.floor(lo), max: Math.ceil(hi) }), setZoom)],
    };
    return opts;
  }, [labelsKey, highlighted, yScale, dark, setZoom]);

  if (answer.error instanceof ApiError && answer.error.status === 400)
    return (
      <p role="alert" className="py-12 text-center font-mono text-sm text-destructive" style={{ minHeight: height }} data-testid="groups-error">
        {answer.error.message}
      </p>
    );
  return (
    <ComparedFrame
      chart={{ loading: answer.isPending, indexing: indexingProgress(answer), zoom, setZoom, highlighted, setHighlighted }}
      empty={x.length === 0}
      height={height}
      options={options}
      data={data}
      testId="grouped-chart"
      legend={labels.map((label, i) => ({ key: label, label, color: paletteColor(i), dash: paletteDash(i) }))}
    />
  );
}

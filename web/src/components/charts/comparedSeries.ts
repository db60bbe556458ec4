import { useMemo, useRef, useState } from "react";
import { useQueries } from "@tanstack/react-query";
import { comparisonSeriesOptions, indexingProgress } from "../../api/queries";
import type { IndexProgress } from "../../api/types";
import type { MetricSeries } from "../../api/types";
import { earliestTime } from "../../lib/chartData";
import type { XMode } from "../../lib/scale";
import { useDark } from "./theme";
import { useZoom, type Zoom } from "./zoom";

export interface ComparedRun {
  id: string;
  name: string;
}

/** The array of the previous render as long as every item is the same object as before. */
function useSameItems<T>(items: T[]): T[] {
  const kept = useRef(items);
  if (items.length !== kept.current.length || items.some((x, i) => x !== kept.current[i])) kept.current = items;
  return kept.current;
}

/** The list of the previous render as long as its ids and names are the same (callers build it afresh). */
function useSameRuns(runs: ComparedRun[]): ComparedRun[] {
  const key = JSON.stringify(runs.map((r) => [r.id, r.name]));
  return useMemo(() => runs, [key]);
}

/**
 * One metric of several runs. The whole runs stay loaded while zoomed (time mode measures from their
 * earliest sample, `t0`); a zoomed run shows its whole series until its zoomed one arrives.
 */
function useComparedSeries(runs: ComparedRun[], metric: string, zoom: Zoom | null) {
  const whole = useQueries({ queries: runs.map((r) => comparisonSeriesOptions(r.id, metric, null)) });
  const zoomed = useQueries({
    queries: zoom ? runs.map((r) => comparisonSeriesOptions(r.id, metric, zoom.steps)) : [],
  });
  // The query results arrays are new on every render; their data objects are not.
  const wholeData = useSameItems(whole.map((q) => q.data));
  const shown: (MetricSeries | undefined)[] = useSameItems(runs.map((_, i) => zoomed[i]?.data ?? wholeData[i]));
  const t0 = useMemo(() => earliestTime(wholeData.map((d) => ({ points: d?.points ?? [] }))), [wholeData]);
  return { loading: whole.some((q) => q.isPending), indexing: progressOfAll(whole.map(indexingProgress)), shown, t0 };
}

/** The samples read and in all of the runs the server still indexes; null when it indexes none. */
function progressOfAll(each: (IndexProgress | null)[]): IndexProgress | null {
  const indexing = each.filter((p) => p !== null);
  if (indexing.length === 0) return null;
  const sum = (key: keyof IndexProgress) => indexing.reduce((n, p) => n + p[key], 0);
  return { samples_read: sum("samples_read"), samples_total: sum("samples_total") };
}

/**
 * What a chart of several runs keeps: the runs, the highlighted legend entry, the appearance, the
 * zoom (forgotten with another metric or x mode) and the series shown.
 */
export function useComparedChart(runsProp: ComparedRun[], metric: string, xMode: XMode) {
  const runs = useSameRuns(runsProp);
  const [highlighted, setHighlighted] = useState<string | null>(null);
  const dark = useDark();
  const [zoom, setZoom] = useZoom(`${metric}\n${xMode}`);
  return { runs, highlighted, setHighlighted, dark, zoom, setZoom, ...useComparedSeries(runs, metric, zoom) };
}

export type ComparedChartState = ReturnType<typeof useComparedChart>;

import { strFromU8, unzlibSync } from "fflate";
import { isObject } from "./guards";

// A report written by `ovk report` carries its data in the page, in
// <script type="application/json" id="ovk-report-data">, and the API layer answers from it
// instead of the network. The document holds the bodies the API answers:
//
//   {"generated": RFC 3339, "runs": [{"id", "run", "metrics", "latest", "summary",
//    "continuations", "series": {NAME: packed}}], "diff": body | null, "diff_all": body | null,
//    "importance": {METRIC: body} | null}
//
// "run" is GET /runs/ID, "metrics" /runs/ID/metrics, "latest" and "summary" the metrics/latest
// and metrics/summary bodies, "continuations" /runs/ID/continuations, "diff" and "diff_all"
// GET /diff?runs=ID,... without and with all=true, "importance" the importance of the runs' config
// keys for each metric at least three of them have, the first 20 by name (the body of
// GET /projects/P/importance?metric=METRIC over the report's runs, their latest values), null
// with fewer than three runs. A packed series is the body of
// /runs/ID/metrics/NAME?downsample=minmax (the whole run) deflated (zlib) and in base64.

export const REPORT_ELEMENT_ID = "ovk-report-data";

interface ReportRun {
  id: string;
  run: unknown;
  metrics: unknown;
  latest: unknown;
  summary: unknown;
  continuations: unknown;
  series: Record<string, string>;
}

export interface ReportData {
  generated: string;
  runs: ReportRun[];
  diff: unknown;
  diff_all: unknown;
  importance?: Record<string, unknown> | null;
}

/** A request the report holds no answer for. */
export class NotInReport extends Error {}

function readReport(): ReportData | null {
  if (typeof document === "undefined") return null;
  const text = document.getElementById(REPORT_ELEMENT_ID)?.textContent ?? "";
  if (text.trim() === "") return null;
  const doc: unknown = JSON.parse(text);
  if (!isObject(doc) || !Array.isArray(doc.runs)) return null;
  return doc as unknown as ReportData;
}

let loaded: ReportData | null | undefined;

/** The page's report data; null on the dashboard. */
export function reportData(): ReportData | null {
  if (loaded === undefined) loaded = readReport();
  return loaded;
}

/**
 * When the page is a report: the time it was written (Unix ms). Its times shown relative to
 * "now" count from then, and a running run is said to have been running then; the dashboard
 * has none.
 */
export function writtenAt(): number | undefined {
  const written = reportData()?.generated;
  return written ? new Date(written).getTime() : undefined;
}

/** Inflates a packed body (zlib in base64) and parses it; in the same task, with no round trip through a stream. */
export function unpack(packed: string): unknown {
  return JSON.parse(strFromU8(unzlibSync(Uint8Array.from(atob(packed), (c) => c.charCodeAt(0)))));
}

const unpacked = new Map<string, unknown>();

function wholeSeries(run: ReportRun, name: string): unknown {
  const key = `${run.id}\u0000${name}`;
  if (!unpacked.has(key)) unpacked.set(key, unpack(run.series[name]));
  return unpacked.get(key);
}

/** A zoomed series: the whole run's points within the steps asked for. */
function withinSteps(body: unknown, params: URLSearchParams): unknown {
  if (!isObject(body) || !Array.isArray(body.points)) return body;
  const bound = (name: string, none: number) => (params.has(name) ? Number(params.get(name)) : none);
  const [lo, hi] = [bound("min_step", -Infinity), bound("max_step", Infinity)];
  return { ...body, points: body.points.filter((p) => isObject(p) && Number(p.step) >= lo && Number(p.step) <= hi) };
}

function seriesAnswer(run: ReportRun, name: string, params: URLSearchParams): unknown {
  if (params.get("downsample") !== "minmax" || !Object.hasOwn(run.series, name)) throw new NotInReport();
  const whole = wholeSeries(run, name);
  return params.has("min_step") || params.has("max_step") ? withinSteps(whole, params) : whole;
}

function runAnswer(run: ReportRun, rest: string[], params: URLSearchParams): unknown {
  const [first, second, ...more] = rest;
  if (first === undefined) return run.run;
  if (first === "continuations" && second === undefined) return run.continuations;
  if (first !== "metrics" || more.length > 0) throw new NotInReport();
  if (second === undefined) return run.metrics;
  if (second === "latest") return run.latest;
  if (second === "summary") return run.summary;
  return seriesAnswer(run, second, params);
}

/** Importance over the report's runs: of their latest values, without a filter, for a metric it holds. */
function importanceAnswer(data: ReportData, params: URLSearchParams): unknown {
  const metric = params.get("metric") ?? "";
  const latest = (params.get("agg") ?? "latest") === "latest" && !params.get("filter");
  if (!latest || !data.importance || !Object.hasOwn(data.importance, metric)) throw new NotInReport();
  return data.importance[metric];
}

/**
 * The body the API would answer for a GET of `path` (below /api/v1, segments percent-encoded)
 * with `params`; NotInReport when the report does not hold it.
 */
export function reportAnswer(data: ReportData, path: string, params: URLSearchParams): unknown {
  const parts = path.split("/").slice(1).map(decodeURIComponent);
  const ids = data.runs.map((r) => r.id);
  if (parts.length === 1 && parts[0] === "diff" && params.get("runs") === ids.join(",")) {
    const body = params.get("all") === "true" ? data.diff_all : data.diff;
    if (body != null) return body;
  }
  if (parts.length === 3 && parts[0] === "projects" && parts[2] === "importance") return importanceAnswer(data, params);
  const run = parts[0] === "runs" ? data.runs.find((r) => r.id === parts[1]) : undefined;
  if (!run) throw new NotInReport();
  return runAnswer(run, parts.slice(2), params);
}

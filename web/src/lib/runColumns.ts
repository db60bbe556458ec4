import type { Run } from "../api/types";
import { formatConfigValue, formatMetricValue } from "./format";

// Columns of the runs table are expressions of the filter language: a metric name (its latest
// value), `min(m)` or `max(m)`, or `config.dotted.key`. The server sorts by them and answers each
// run's value under the expression exactly as asked.

export type Aggregate = "latest" | "min" | "max";
export const AGGREGATES: Aggregate[] = ["latest", "min", "max"];

/** The table's own columns and the sort key the server knows them by. */
export const BUILT_IN_SORT = { Name: "name", Status: "status", Started: "started", Duration: "duration" } as const;

const WORDS = new Set(["name", "status", "tag", "id", "project", "started", "duration", "and", "or", "not", "min", "max", "count", "latest", "config"]);

/** A metric name as an operand: bare when made of plain name characters, else in backticks. */
export function metricOperand(name: string): string {
  const plain = /^[A-Za-z_][A-Za-z0-9_./]*$/.test(name) && !WORDS.has(name.toLowerCase()) && !name.startsWith("config.");
  return plain ? name : `\`${name}\``;
}

export function metricColumn(name: string, agg: Aggregate): string {
  const op = metricOperand(name);
  return agg === "latest" ? op : `${agg}(${op})`;
}

export function configColumn(key: string): string {
  return `config.${key}`;
}

/** A column's value as table text: "-" when the run lacks it. */
export function columnText(expr: string, v: unknown): string {
  if (v === null || v === undefined) return "-";
  if (typeof v === "number" && !expr.startsWith("config.")) return formatMetricValue(v);
  return formatConfigValue(v, 4);
}

export interface Sort {
  key: string;
  desc: boolean;
}

/** `key` ascending, `-key` descending (the server's `sort=` form); null for none. */
export function parseSort(text: string | null): Sort | null {
  if (!text || text === "-") return null;
  return text.startsWith("-") ? { key: text.slice(1), desc: true } : { key: text, desc: false };
}

export function sortText(s: Sort | null): string {
  return s ? `${s.desc ? "-" : ""}${s.key}` : "";
}

/** A header click: a new column sorts ascending, the sorted one turns around. */
export function nextSort(current: Sort | null, key: string): Sort {
  return current?.key === key ? { key, desc: !current.desc } : { key, desc: false };
}

/** Dotted paths of every leaf of a config object; lists are leaves. */
function configKeys(config: Record<string, unknown>, prefix: string, out: Set<string>) {
  for (const [k, v] of Object.entries(config)) {
    const path = prefix + k;
    if (typeof v === "object" && v !== null && !Array.isArray(v)) configKeys(v as Record<string, unknown>, `${path}.`, out);
    else out.add(path);
  }
}

/** The metric names and config keys that columns can be chosen from: those any of the runs has, sorted. */
export function runKeys(runs: Run[]): { metrics: string[]; config: string[] } {
  const metrics = new Set<string>();
  const config = new Set<string>();
  for (const r of runs) {
    for (const m of Object.keys(r.latest_metrics ?? {})) metrics.add(m);
    configKeys(r.config ?? {}, "", config);
  }
  const sorted = (s: Set<string>) => [...s].sort((a, b) => a.localeCompare(b));
  return { metrics: sorted(metrics), config: sorted(config) };
}

/** The metric the most runs have a latest value of (the first by name among equals); null when none has any. */
export function commonestMetric(runs: Run[]): string | null {
  const counts = new Map<string, number>();
  for (const r of runs) for (const m of Object.keys(r.latest_metrics ?? {})) counts.set(m, (counts.get(m) ?? 0) + 1);
  let best: string | null = null;
  for (const [m, n] of counts) if (best === null || n > counts.get(best)! || (n === counts.get(best)! && m < best)) best = m;
  return best;
}

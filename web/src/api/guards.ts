import type {
  Continuation,
  GroupPoint,
  GroupsAnswer,
  ImportanceAnswer,
  ImportanceShortfall,
  IndexingBody,
  MetricPoint,
  MetricSeries,
  MetricSummary,
  ProjectEntry,
  Run,
  RunDiff,
  Sweep,
} from "./types";

// Answers are checked at the edge so that a wrong shape (null lists, garbage, a cloud body of a
// different form) becomes "no data" instead of a broken page.

export function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function objects<T>(v: unknown, ok: (o: Record<string, unknown>) => boolean): T[] {
  return Array.isArray(v) ? (v.filter((o) => isObject(o) && ok(o)) as T[]) : [];
}

const hasId = (o: Record<string, unknown>) => typeof o.id === "string" && o.id !== "";

/** A 202 answer's body: samples read so far and in all, both counts that are not negative. */
export function isIndexing(body: unknown): body is IndexingBody {
  if (!isObject(body) || !isObject(body.indexing)) return false;
  const { samples_read: read, samples_total: total } = body.indexing;
  return typeof read === "number" && typeof total === "number" && read >= 0 && total >= 0;
}

/** Whether the server's configuration says it refuses writes (`ovk serve --read-only`). */
export function readOnlyServer(body: unknown): boolean {
  return isObject(body) && body.readOnly === true;
}

export function projectList(body: unknown): ProjectEntry[] {
  return objects<ProjectEntry>(isObject(body) ? body.projects : null, (o) => typeof o.slug === "string");
}

export function runList(body: unknown): Run[] {
  return objects<Run>(body, hasId);
}

export function sweepRunList(body: unknown): Run[] {
  return objects<Run>(isObject(body) ? body.runs : null, hasId);
}

export function sweepList(body: unknown): Sweep[] {
  return objects<Sweep>(body, hasId);
}

export function runRecord(body: unknown): Run | null {
  return isObject(body) && hasId(body) ? (body as unknown as Run) : null;
}

export function sweepRecord(body: unknown): Sweep | null {
  return isObject(body) && hasId(body) ? (body as unknown as Sweep) : null;
}

export function metricNames(body: unknown): string[] {
  const names = isObject(body) ? body.metrics : null;
  return Array.isArray(names) ? names.filter((n): n is string => typeof n === "string") : [];
}

export function latestValues(body: unknown): Record<string, number> {
  const out: Record<string, number> = {};
  if (!isObject(body)) return out;
  for (const [k, v] of Object.entries(body)) if (typeof v === "number") out[k] = v;
  return out;
}

export function continuationList(body: unknown): Continuation[] {
  return objects<Continuation>(isObject(body) ? body.continuations : null, () => true);
}

export function metricSeries(body: unknown): MetricSeries {
  if (!isObject(body)) return { points: [] };
  const points = objects<MetricPoint>(
    body.points,
    (p) => typeof p.step === "number" && typeof p.value === "number",
  );
  return { metric: body.metric as string | undefined, name: body.name as string | undefined, points };
}

/** The metrics of a run's summary that carry a name and a count. */
export function metricSummaries(body: unknown): MetricSummary[] {
  return objects<MetricSummary>(isObject(body) ? body.metrics : null, (m) => typeof m.name === "string" && typeof m.count === "number");
}

/** One value per run: a list of another length or a non-number entry becomes null. */
function numbersPerRun(v: unknown, n: number): (number | null)[] {
  const list = Array.isArray(v) ? v : [];
  return Array.from({ length: n }, (_, i) => (typeof list[i] === "number" ? list[i] : null));
}

export function runDiff(body: unknown): RunDiff | null {
  if (!isObject(body) || !Array.isArray(body.runs)) return null;
  const runs = body.runs.filter((r): r is string => typeof r === "string");
  const n = runs.length;
  const config = objects<{ key: string; values: unknown }>(body.config, (o) => typeof o.key === "string").map((c) => ({
    key: c.key,
    values: Array.from({ length: n }, (_, i) => (Array.isArray(c.values) ? (c.values[i] ?? null) : null)),
  }));
  const metrics = objects<Record<string, unknown>>(body.metrics, (o) => typeof o.name === "string").map((m) => ({
    name: m.name as string,
    latest: numbersPerRun(m.latest, n),
    min: numbersPerRun(m.min, n),
    max: numbersPerRun(m.max, n),
  }));
  return { runs, config, metrics };
}

const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

const GROUP_STATS = ["step", "mean", "median", "min", "max", "std", "n"] as const;

/** A groups answer; groups keep their runs given as text and the points whose every figure is a number. */
export function groupsAnswer(body: unknown): GroupsAnswer | null {
  if (!isObject(body) || !Array.isArray(body.groups)) return null;
  const groups = objects<Record<string, unknown>>(body.groups, (g) => "key" in g).map((g) => ({
    key: g.key ?? null,
    runs: Array.isArray(g.runs) ? g.runs.filter((r): r is string => typeof r === "string") : [],
    points: objects<GroupPoint>(g.points, (p) => GROUP_STATS.every((k) => isNumber(p[k]))),
  }));
  return { metric: String(body.metric ?? ""), by: String(body.by ?? ""), groups };
}

const SHORTFALLS: readonly unknown[] = ["no_metric", "too_few_runs"] satisfies ImportanceShortfall[];

/** An importance answer; a parameter needs a key (an importance or correlation that is not a number is null). */
export function importanceAnswer(body: unknown): ImportanceAnswer | null {
  if (!isObject(body)) return null;
  const params = objects<Record<string, unknown>>(body.params, (p) => typeof p.key === "string").map((p) => ({
    key: p.key as string,
    importance: isNumber(p.importance) ? p.importance : null,
    correlation: isNumber(p.correlation) ? p.correlation : null,
  }));
  return {
    metric: String(body.metric ?? ""),
    agg: String(body.agg ?? ""),
    runs: isNumber(body.runs) ? body.runs : 0,
    params,
    reason: SHORTFALLS.includes(body.reason) ? (body.reason as ImportanceShortfall) : undefined,
    message: typeof body.message === "string" && body.message !== "" ? body.message : undefined,
  };
}

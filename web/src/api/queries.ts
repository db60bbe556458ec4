import {
  keepPreviousData,
  useMutation,
  useQueries,
  useQuery,
  useQueryClient,
  type QueryClient,
} from "@tanstack/react-query";
import { runKeys, type Aggregate } from "../lib/runColumns";
import type { StepRange } from "../lib/scale";
import type { IndexProgress, Run, RunPage } from "./types";
import type { ReportData } from "./embedded";
import { ApiError, apiGet, apiGetPage, apiPost, apiUrl, seg, StillIndexing, type Query } from "./client";
import {
  continuationList,
  groupsAnswer,
  importanceAnswer,
  latestValues,
  metricNames,
  metricSeries,
  metricSummaries,
  projectList,
  readOnlyServer,
  runDiff,
  runList,
  runRecord,
  sweepList,
  sweepRecord,
  sweepRunList,
} from "./guards";

// Query keys, refresh intervals and freshness of every load of the dashboard. A query refreshes
// only while its page is shown; the ones tied to a run or sweep refresh only while it is running.

const every = (ms: number, when: boolean): number | false => (when ? ms : false);

// The keys of the loads a report carries the answers of (see prefillReport).
const keys = {
  run: (runId: string | undefined) => ["local-run", runId],
  names: (runId: string | undefined) => ["metrics", "names", runId],
  latest: (runId: string) => ["metrics", "latest", runId],
  summary: (runId: string) => ["metrics", "summary", runId],
  continuations: (runId: string) => ["continuations", runId],
  diff: (runIds: string[], all: boolean) => ["diff", runIds, all],
};

/** Where a cloud project or sweep lives; local when `source` is not "remote". */
export interface Origin {
  source: string;
  team: string;
}

export function useProjects() {
  return useQuery({
    queryKey: ["projects"],
    queryFn: async () => projectList(await apiGet("/projects")),
    refetchInterval: 5000,
  });
}

function cloudParams(o: Origin) {
  return o.source === "remote" ? { source: "remote", team: o.team } : {};
}

type Retry = (failures: number, e: Error) => boolean;

/**
 * Loads that read runs' metrics (a run's record, metric names, latest values, summary, series, and
 * run lists filtered or sorted by metrics). While the server builds a run's metrics index it
 * answers them with its progress (StillIndexing): such a load is asked again after the delay the
 * server names, for as long as it takes, and never counts as failed. Other failures follow
 * `otherwise`: by default tried once more, as every load is.
 */
export function untilIndexed(otherwise: Retry = (failures) => failures < 1) {
  return {
    retry: (failures: number, e: Error) => e instanceof StillIndexing || otherwise(failures, e),
    retryDelay: (failures: number, e: Error) => (e instanceof StillIndexing ? e.retryAfterMs : Math.min(1000 * 2 ** failures, 30_000)),
  };
}

/** `load`, asked again after the server's delay for as long as it answers that it is still indexing. */
async function whenIndexed<T>(load: () => Promise<T>): Promise<T> {
  for (;;) {
    try {
      return await load();
    } catch (e) {
      if (!(e instanceof StillIndexing)) throw e;
      await new Promise((r) => setTimeout(r, e.retryAfterMs));
    }
  }
}

/** How far the server has indexed what a load waits for (it may show earlier data meanwhile); else null. */
export function waitingOnIndex(q: { failureReason: Error | null }): IndexProgress | null {
  return q.failureReason instanceof StillIndexing ? q.failureReason.progress : null;
}

/** How far the server has indexed the run a load waits for, while the load has no data; else null. */
export function indexingProgress(q: { isPending: boolean; failureReason: Error | null }): IndexProgress | null {
  return q.isPending ? waitingOnIndex(q) : null;
}

// A request the server refused (a bad expression, an unknown run) is not tried again.
const unlessRefused: Retry = (failures, e) => failures < 1 && !(e instanceof ApiError && e.status < 500);

async function runPage(slug: string, o: Origin, params: Query) {
  const { body, total } = await apiGetPage(`/projects/${seg(slug)}/runs`, { ...params, ...cloudParams(o) });
  const runs = runList(body);
  return { runs, total: total ?? runs.length };
}

/** What a search of a project's runs asks for, without the page. */
export type RunQueryText = Omit<RunSearch, "offset" | "limit">;

/** One page of a project's runs as the runs table asks for it. */
export interface RunSearch {
  /** Filter expression; empty for every run. */
  filter: string;
  /** `key` or `-key`; empty for the server's order. */
  sort: string;
  /** Column expressions whose values each run carries. */
  columns: string[];
  offset: number;
  limit: number;
}

function searchParams(s: RunSearch): Query {
  return { filter: s.filter || undefined, sort: s.sort || undefined, column: s.columns, limit: s.limit, offset: s.offset || undefined };
}

/** Every run the search matches, in its order and with its columns, read 1,000 at a time (its offset and limit aside). */
export async function allSearchedRuns(slug: string, o: Origin, s: RunQueryText): Promise<Run[]> {
  const runs: Run[] = [];
  for (;;) {
    const page = await whenIndexed(() => runPage(slug, o, searchParams({ ...s, offset: runs.length, limit: 1000 })));
    runs.push(...page.runs);
    if (page.runs.length === 0 || runs.length >= page.total) return runs;
  }
}

/** The runs table: refreshed every 3 s; a new search shows the previous page until its own arrives. */
export function useRunSearch(slug: string, o: Origin, s: RunSearch) {
  return useQuery({
    queryKey: ["project-runs", slug, o.source, o.team, "search", s],
    queryFn: () => runPage(slug, o, searchParams(s)),
    refetchInterval: 3000,
    placeholderData: keepPreviousData,
    ...untilIndexed(unlessRefused),
  });
}

/**
 * The runs parallel coordinates draw: the first 1,000 the filter selects (and how many it selects),
 * each with the given columns; refreshed every 10 s, the previous runs shown until new ones arrive.
 */
export function useParallelRuns(slug: string, filter: string, columns: string[], runs?: string[]) {
  return useQuery<RunPage>({
    queryKey: ["project-runs", slug, "local", "", "parallel", filter, columns, runs],
    queryFn: () =>
      runPage(slug, { source: "local", team: "" }, { filter: filter || undefined, column: columns, limit: 1000, ...chosenRuns({ runs }) }),
    refetchInterval: 10_000,
    placeholderData: keepPreviousData,
    ...untilIndexed(unlessRefused),
  });
}

/** Which of the runs a filter selects an answer is about: these ids, or the runs of this sweep (any number of them). */
export interface RunChoice {
  runs?: string[];
  sweep?: string;
}

function chosenRuns(c: RunChoice): Query {
  return { runs: c.runs?.length ? c.runs.join(",") : undefined, sweep: c.sweep || undefined };
}

/** What a grouped chart asks for: one metric of the runs `filter` selects (all for ""), grouped by the key `by`. */
export interface GroupRequest extends RunChoice {
  project: string;
  metric: string;
  by: string;
  filter: string;
}

/** A grouped chart's load: each group's curve on at most 500 steps. */
export function groupsRequest(r: GroupRequest) {
  return {
    queryKey: ["groups", r.project, r.metric, r.by, r.filter, r.runs, r.sweep],
    path: `/projects/${seg(r.project)}/groups`,
    params: { metric: r.metric, by: r.by, filter: r.filter || undefined, max_points: 500, ...chosenRuns(r) },
  };
}

/** The groups of a grouped chart, refreshed every 5 s; a refused key or filter is not asked again. */
export function useGroups(r: GroupRequest) {
  const { queryKey, path, params } = groupsRequest(r);
  return useQuery({
    queryKey,
    queryFn: async () => groupsAnswer(await apiGet(path, params)),
    refetchInterval: 5000,
    ...untilIndexed(unlessRefused),
  });
}

/** What the importance table asks for: each run's latest, lowest or highest value of the metric. */
export interface ImportanceRequest extends RunChoice {
  project: string;
  metric: string;
  agg: Aggregate;
  filter: string;
}

export function importanceRequest(r: ImportanceRequest) {
  return {
    queryKey: ["importance", r.project, r.metric, r.agg, r.filter, r.runs, r.sweep],
    path: `/projects/${seg(r.project)}/importance`,
    params: { metric: r.metric, agg: r.agg, filter: r.filter || undefined, ...chosenRuns(r) },
  };
}

/** How much each config key mattered, refreshed every 10 s; a refused request is not asked again. */
export function useImportance(r: ImportanceRequest, enabled = true) {
  const { queryKey, path, params } = importanceRequest(r);
  return useQuery({
    queryKey,
    queryFn: async () => importanceAnswer(await apiGet(path, params)),
    enabled: enabled && r.metric !== "",
    refetchInterval: 10_000,
    placeholderData: keepPreviousData,
    ...untilIndexed(unlessRefused),
  });
}

/** How many runs the project has, refreshed every 3 s. */
export function useProjectRunCount(slug: string, o: Origin) {
  return useQuery({
    queryKey: ["project-runs", slug, o.source, o.team, "count"],
    queryFn: async () => (await runPage(slug, o, { limit: 1 })).total,
    refetchInterval: 3000,
  });
}

/**
 * Metric names and config keys of the project's first 100 runs, loaded when `enabled`; fresh for
 * 30 s. Few enough that runs of thousands of metrics each still make a small answer.
 */
export function useProjectKeys(slug: string, o: Origin, enabled: boolean) {
  return useQuery({
    queryKey: ["project-runs", slug, o.source, o.team, "keys"],
    queryFn: async () => runKeys((await runPage(slug, o, { limit: 100 })).runs),
    enabled,
    staleTime: 30_000,
  });
}

export function useProjectSweeps(slug: string, o: Origin) {
  return useQuery({
    queryKey: ["project-sweeps", slug, o.source, o.team],
    queryFn: async () =>
      sweepList(
        await apiGet(`/projects/${seg(slug)}/sweeps`, {
          limit: 50,
          order_by: "started_at",
          order_dir: "desc",
          ...cloudParams(o),
        }),
      ),
    refetchInterval: 5000,
  });
}

function useMetricNamesEvery(runId: string | undefined, interval: number | false) {
  return useQuery({
    queryKey: keys.names(runId),
    queryFn: async () => metricNames(await apiGet(`/runs/${seg(runId!)}/metrics`)),
    ...untilIndexed(),
    enabled: !!runId,
    refetchInterval: interval,
  });
}

/** Metric names of a run, refreshed every 2 s while `live` (else loaded once). */
export function useMetricNames(runId: string | undefined, live: boolean) {
  return useMetricNamesEvery(runId, every(2000, live));
}

/** Metric names of a sweep's first run, refreshed every 5 s while the sweep runs. */
export function useSweepMetricNames(runId: string | undefined, running: boolean) {
  return useMetricNamesEvery(runId, every(5000, running));
}

/** Metric names of the first run the project page compares, refreshed every 5 s. */
export function useComparedMetricNames(runId: string | undefined) {
  return useMetricNamesEvery(runId, 5000);
}

function runOptions(runId: string) {
  return {
    queryKey: keys.run(runId),
    queryFn: async () => runRecord(await apiGet(`/runs/${seg(runId)}`)),
    ...untilIndexed(),
    refetchInterval: (q: { state: { data?: { status?: string } | null } }) => every(2000, q.state.data?.status === "running"),
  };
}

/** A run's record, refreshed every 2 s while it runs. */
export function useRun(runId: string) {
  return useQuery(runOptions(runId));
}

/** Several runs' records, each as `useRun` loads it. */
export function useRuns(runIds: string[]) {
  return useQueries({ queries: runIds.map(runOptions) });
}

/** Config and metric values of the runs side by side (every key with `all`), refreshed every 5 s. */
export function useRunDiff(runIds: string[], all: boolean) {
  return useQuery({
    queryKey: keys.diff(runIds, all),
    queryFn: async () => runDiff(await apiGet("/diff", { runs: runIds.join(","), all: all ? "true" : undefined })),
    enabled: runIds.length >= 2,
    refetchInterval: 5000,
    placeholderData: keepPreviousData,
    retry: unlessRefused,
  });
}

export function useLatestValues(runId: string, running: boolean) {
  return useQuery({
    queryKey: keys.latest(runId),
    queryFn: async () => latestValues(await apiGet(`/runs/${seg(runId)}/metrics/latest`)),
    ...untilIndexed(),
    refetchInterval: every(2000, running),
  });
}

/** Each metric's count, lowest, highest, mean and last value, refreshed every 5 s while the run is running. */
export function useMetricsSummary(runId: string, running: boolean) {
  return useQuery({
    queryKey: keys.summary(runId),
    queryFn: async () => metricSummaries(await apiGet(`/runs/${seg(runId)}/metrics/summary`)),
    ...untilIndexed(),
    refetchInterval: every(5000, running),
  });
}

export function useContinuations(runId: string, running: boolean) {
  return useQuery({
    queryKey: keys.continuations(runId),
    queryFn: async () => continuationList(await apiGet(`/runs/${seg(runId)}/continuations`)),
    refetchInterval: every(5000, running),
    retry: false,
  });
}

/**
 * A chart's series load: the lowest and highest sample of each equal step bucket, over the whole run
 * or over the zoomed steps, at most 1,000 points. The range is part of the key: each zoom is its own
 * load, and the whole run's stays cached beside it.
 */
export function seriesRequest(runId: string, metric: string, range: StepRange) {
  return {
    queryKey: ["metrics", "series", runId, metric, range ? [range.min, range.max] : "all"],
    path: `/runs/${seg(runId)}/metrics/${seg(metric)}`,
    params: { downsample: "minmax", max_points: 1000, min_step: range?.min, max_step: range?.max },
  };
}

/** Address of a metric's samples at full resolution as a CSV file (the export endpoint). */
export function metricCsvHref(runId: string, metric: string): string {
  return apiUrl(`/runs/${seg(runId)}/export`, { metric, format: "csv" });
}

// A zoomed load shows the data of the previous range (or of the whole run) until its own arrives.
// A load no chart waits for any more (scrolled away) is abandoned.
function seriesQuery(runId: string, metric: string, range: StepRange) {
  const { queryKey, path, params } = seriesRequest(runId, metric, range);
  return {
    queryKey,
    queryFn: async ({ signal }: { signal: AbortSignal }) => metricSeries(await apiGet(path, params, signal)),
    ...untilIndexed(),
    placeholderData: range ? keepPreviousData : undefined,
  };
}

// Only the whole run's series refreshes: new samples land after a zoom's last step.

/** Series of the single-run chart: the whole run refreshed every 5 s while the run is running. */
export function useMetricSeries(runId: string, metric: string, running: boolean, range: StepRange) {
  return useQuery({ ...seriesQuery(runId, metric, range), refetchInterval: every(5000, running && !range) });
}

/** Series options of the comparison chart: the whole run always refreshed every 5 s; fresh for 5 s. */
export function comparisonSeriesOptions(runId: string, metric: string, range: StepRange) {
  return { ...seriesQuery(runId, metric, range), refetchInterval: every(5000, !range), staleTime: 5000 };
}

/** Cloud parameters of the sweep endpoints: only with source=remote, a team and a project. */
export interface SweepOrigin extends Origin {
  project: string;
}

function sweepParams(o: SweepOrigin) {
  return o.source === "remote" && o.team && o.project ? { source: "remote", team: o.team, project: o.project } : {};
}

export function useSweep(id: string, o: SweepOrigin) {
  return useQuery({
    queryKey: ["sweep", id, o.source, o.team],
    queryFn: async () => sweepRecord(await apiGet(`/sweeps/${seg(id)}`, sweepParams(o))),
    refetchInterval: (q) => every(3000, q.state.data?.status === "running"),
  });
}

export function useSweepRuns(id: string, o: SweepOrigin, running: boolean) {
  return useQuery({
    queryKey: ["sweep", id, "runs", o.source, o.team],
    queryFn: async () => sweepRunList(await apiGet(`/sweeps/${seg(id)}/runs`, sweepParams(o))),
    refetchInterval: every(3000, running),
  });
}

/** Stops a sweep; on success every query of that sweep, and the projects' sweep lists, load again. */
/**
 * Whether the server may write (stop a sweep): false on a read-only server and until its
 * configuration, read once, says otherwise.
 */
export function useWritable(): boolean {
  const config = useQuery({
    queryKey: ["config"],
    queryFn: async () => !readOnlyServer(await apiGet("/config")),
    staleTime: Infinity,
  });
  return config.data === true;
}

export function useStopSweep(id: string, o: SweepOrigin) {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: () => apiPost(`/sweeps/${seg(id)}/stop`, sweepParams(o)),
    retry: false,
    onSuccess: () => Promise.all([qc.invalidateQueries({ queryKey: ["sweep", id] }), qc.invalidateQueries({ queryKey: ["project-sweeps"] })]),
  });
}

/**
 * Puts the answers a report carries into the cache under the keys the pages load them by, so
 * that its first render has them instead of waiting on one load after the other.
 */
export function prefillReport(qc: QueryClient, data: ReportData) {
  for (const r of data.runs) {
    qc.setQueryData(keys.run(r.id), runRecord(r.run));
    qc.setQueryData(keys.names(r.id), metricNames(r.metrics));
    qc.setQueryData(keys.latest(r.id), latestValues(r.latest));
    qc.setQueryData(keys.summary(r.id), metricSummaries(r.summary));
    qc.setQueryData(keys.continuations(r.id), continuationList(r.continuations));
  }
  const ids = data.runs.map((r) => r.id);
  if (data.diff != null) qc.setQueryData(keys.diff(ids, false), runDiff(data.diff));
  if (data.diff_all != null) qc.setQueryData(keys.diff(ids, true), runDiff(data.diff_all));
}

import { keepPreviousData, useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { apiGet, apiPost, seg } from "./client";
import {
  continuationList,
  latestValues,
  metricNames,
  metricSeries,
  projectList,
  runList,
  runRecord,
  sweepList,
  sweepRecord,
  sweepRunList,
} from "./guards";

// Query keys, refresh intervals and freshness of every load of the dashboard. A query refreshes
// only while its page is shown; the ones tied to a run or sweep refresh only while it is running.

const every = (ms: number, when: boolean): number | false => (when ? ms : false);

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

export function useProjectRuns(slug: string, o: Origin) {
  return useQuery({
    queryKey: ["project-runs", slug, o.source, o.team],
    queryFn: async () => runList(await apiGet(`/projects/${seg(slug)}/runs`, cloudParams(o))),
    refetchInterval: 3000,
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

/** Metric names of a run; `interval` is the page's refresh (false: load once). */
export function useMetricNames(runId: string | undefined, interval: number | false) {
  return useQuery({
    queryKey: ["metrics", "names", runId],
    queryFn: async () => metricNames(await apiGet(`/runs/${seg(runId!)}/metrics`)),
    enabled: !!runId,
    refetchInterval: interval,
  });
}

export function useRun(runId: string) {
  return useQuery({
    queryKey: ["local-run", runId],
    queryFn: async () => runRecord(await apiGet(`/runs/${seg(runId)}`)),
    refetchInterval: (q) => every(2000, q.state.data?.status === "running"),
  });
}

export function useLatestValues(runId: string, running: boolean) {
  return useQuery({
    queryKey: ["metrics", "latest", runId],
    queryFn: async () => latestValues(await apiGet(`/runs/${seg(runId)}/metrics/latest`)),
    refetchInterval: every(2000, running),
  });
}

export function useContinuations(runId: string, running: boolean) {
  return useQuery({
    queryKey: ["continuations", runId],
    queryFn: async () => continuationList(await apiGet(`/runs/${seg(runId)}/continuations`)),
    refetchInterval: every(5000, running),
    retry: false,
  });
}

/** Steps a zoomed chart shows, both ends included; null stands for the whole run. */
export type StepRange = { min: number; max: number } | null;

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

// A zoomed load shows the data of the previous range (or of the whole run) until its own arrives.
function seriesQuery(runId: string, metric: string, range: StepRange) {
  const { queryKey, path, params } = seriesRequest(runId, metric, range);
  return {
    queryKey,
    queryFn: async () => metricSeries(await apiGet(path, params)),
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

/** Stops a sweep; on success every query of that sweep is loaded again. */
export function useStopSweep(id: string, o: SweepOrigin) {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: () => apiPost(`/sweeps/${seg(id)}/stop`, sweepParams(o)),
    retry: false,
    onSuccess: () => qc.invalidateQueries({ queryKey: ["sweep", id] }),
  });
}

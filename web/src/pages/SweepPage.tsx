import { useState, type ReactNode } from "react";
import { useParams, useSearchParams } from "react-router";
import { Clock, Grid3x3, Shuffle, TrendingDown, TrendingUp, Trophy } from "lucide-react";
import { useStopSweep, useSweep, useSweepMetricNames, useSweepRuns, useWritable } from "../api/queries";
import { SweepStatusBadge } from "../components/StatusBadge";
import { BackButton } from "../components/BackButton";
import { Card, CardContent, CardHeader, CardTitle } from "../components/ui/Card";
import { Skeleton } from "../components/ui/Skeleton";
import { TabList } from "../components/ui/Tabs";
import { useChartSettings } from "../hooks/useChartSettings";
import { runHref } from "../lib/address";
import { formatConfigValue, formatDuration } from "../lib/format";
import { RelativeTime } from "../components/RelativeTime";
import { SweepConfigTab } from "./sweep/SweepConfigTab";
import { SweepMetricsTab } from "./sweep/SweepMetricsTab";
import { SweepParametersTab } from "./sweep/SweepParametersTab";
import { SweepRunsTab } from "./sweep/SweepRunsTab";
import { StopSweep } from "./sweep/StopSweep";

export function SweepPage() {
  const sweepId = useParams().sweepId ?? "";
  const [params] = useSearchParams();
  const origin = { source: params.get("source") ?? "", team: params.get("team") ?? "", project: params.get("project") ?? "" };

  const sweepQuery = useSweep(sweepId, origin);
  const sweep = sweepQuery.data ?? null;
  const running = sweep?.status === "running";
  const runsQuery = useSweepRuns(sweepId, origin, running);
  const runs = runsQuery.data ?? [];
  const names = useSweepMetricNames(runs[0]?.id, running);
  const stop = useStopSweep(sweepId, origin);
  const writable = useWritable();

  const [tab, setTab] = useState("runs");
  const [page, setPage] = useState(0);
  const [param, setParam] = useState<string | null>(null);
  const [metric, setMetric] = useState<string | null>(null);
  const chartSettings = useChartSettings();

  if (sweepQuery.isPending)
    return (
      <div className="space-y-4">
        <Skeleton className="h-8 w-24" />
        <Skeleton className="h-10 w-72" />
        <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
          {[0, 1, 2, 3].map((i) => (
            <Skeleton key={i} className="h-24" />
          ))}
        </div>
        <Skeleton className="h-64" />
      </div>
    );
  if (!sweep) return <div className="py-16 text-center text-lg text-muted-foreground">Sweep not found</div>;

  const metricName = sweep.metric_name ?? "";
  const maxRuns = typeof sweep.max_runs === "number" ? sweep.max_runs : null;
  const runCount = typeof sweep.run_count === "number" ? sweep.run_count : 0;
  const parameters = Array.isArray(sweep.search_space?.parameters) ? sweep.search_space.parameters : [];
  const bestValue = typeof sweep.best_value === "number" ? sweep.best_value : null;
  const bestRun = sweep.best_run_id ? runs.find((r) => r.id === sweep.best_run_id) : undefined;
  const endedMs = sweep.ended_at ? Date.parse(sweep.ended_at) : NaN;
  const startedMs = sweep.started_at ? Date.parse(sweep.started_at) : NaN;
  const duration = !Number.isNaN(endedMs) ? formatDuration((endedMs - startedMs) / 1000) : running ? "Running..." : "-";

  return (
    <div className="space-y-6">
      <BackButton fallback="/projects" />

      <div className="flex flex-col gap-3 sm:flex-row sm:items-start sm:justify-between">
        <div className="min-w-0 space-y-2">
          <h1 className="flex flex-wrap items-center gap-3 text-2xl font-bold tracking-tight wrap-anywhere">
            <span>{sweep.name || sweep.id}</span>
            <SweepStatusBadge status={sweep.status} />
          </h1>
          <div className="flex flex-wrap items-center gap-x-4 gap-y-1 text-sm text-muted-foreground">
            <span className="inline-flex items-center gap-1">
              {sweep.method === "random" ? <Shuffle className="size-4" aria-hidden /> : <Grid3x3 className="size-4" aria-hidden />}
              {sweep.method} search
            </span>
            <span className="inline-flex items-center gap-1">
              {sweep.metric_goal === "minimize" ? (
                <TrendingDown className="size-4" aria-hidden />
              ) : (
                <TrendingUp className="size-4" aria-hidden />
              )}
              {sweep.metric_goal} {metricName}
            </span>
            <span>
              {runCount}
              {maxRuns !== null && `/${maxRuns}`} runs
            </span>
            <span>
              Started <RelativeTime at={sweep.started_at} />
            </span>
          </div>
        </div>
        {running && writable && <StopSweep name={sweep.name || sweep.id} pending={stop.isPending} onStop={() => stop.mutate()} />}
      </div>

      {sweep.best_run_id && bestValue !== null && (
        <Card className="border-warning/40 bg-warning/5" data-testid="best-run">
          <CardContent className="flex flex-col gap-3 pt-4 sm:flex-row sm:items-center sm:justify-between sm:pt-5">
            <div className="space-y-1">
              <p className="flex items-center gap-2 font-semibold">
                <Trophy className="size-4 text-warning" aria-hidden />
                Best Run
              </p>
              <a href={runHref(sweep.best_run_id)} className="font-medium wrap-anywhere text-primary hover:underline">
                {bestRun?.name || sweep.best_run_id}
              </a>
              <p className="text-sm text-muted-foreground">
                {metricName}: <span className="font-mono text-foreground">{bestValue.toFixed(6)}</span>
              </p>
            </div>
            <div className="flex flex-wrap gap-x-4 gap-y-1 text-sm sm:justify-end">
              {Object.entries(bestRun?.config ?? {})
                .slice(0, 3)
                .map(([k, v]) => (
                  <span key={k}>
                    <span className="text-muted-foreground">{k}: </span>
                    <span className="font-mono">{formatConfigValue(v, 4)}</span>
                  </span>
                ))}
            </div>
          </CardContent>
        </Card>
      )}

      <div className="grid grid-cols-2 gap-3 lg:grid-cols-4" data-testid="sweep-stats">
        <Stat title="Total Runs">
          {runCount}
          {maxRuns !== null && <span className="text-base font-normal text-muted-foreground">/{maxRuns}</span>}
        </Stat>
        <Stat title={`Best ${metricName}`}>{bestValue !== null ? bestValue.toFixed(4) : "-"}</Stat>
        <Stat title="Parameters">{parameters.length}</Stat>
        <Stat
          title={
            <span className="inline-flex items-center gap-1">
              <Clock className="size-3.5" aria-hidden />
              Duration
            </span>
          }
        >
          {duration}
        </Stat>
      </div>

      <TabList
        value={tab}
        onChange={setTab}
        items={[
          { value: "runs", label: "Runs" },
          { value: "metrics", label: "Metrics" },
          { value: "parameters", label: "Parameters" },
          { value: "config", label: "Config" },
        ]}
      />

      {tab === "runs" && (
        <SweepRunsTab
          runs={runs}
          loading={runsQuery.isPending}
          parameters={parameters.map((p) => p.name)}
          metricName={metricName}
          bestRunId={sweep.best_run_id ?? null}
          page={page}
          onPage={setPage}
        />
      )}
      {tab === "metrics" && (
        <SweepMetricsTab
          runs={runs}
          names={names.data ?? []}
          namesLoading={runs.length > 0 && names.isPending}
          metric={metric}
          onMetric={setMetric}
          chartSettings={chartSettings}
        />
      )}
      {tab === "parameters" && (
        <SweepParametersTab
          sweep={sweep}
          runs={runs}
          parameters={parameters}
          param={param}
          onParam={setParam}
          cloud={origin.source === "remote"}
        />
      )}
      {tab === "config" && <SweepConfigTab sweep={sweep} />}
    </div>
  );
}

function Stat({ title, children }: { title: ReactNode; children: ReactNode }) {
  return (
    <Card>
      <CardHeader className="gap-2">
        <CardTitle className="text-xs font-medium text-muted-foreground">{title}</CardTitle>
        <div className="text-xl font-bold tabular-nums break-words sm:text-2xl">{children}</div>
      </CardHeader>
    </Card>
  );
}


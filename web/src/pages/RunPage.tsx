import { useState } from "react";
import { useLocation } from "react-router";
import { ArrowLeft, Clock, Rewind } from "lucide-react";
import { indexingProgress, useContinuations, useLatestValues, useMetricNames, useRun } from "../api/queries";
import type { IndexProgress } from "../api/types";
import { IndexingProgress } from "../components/IndexingProgress";
import { RunStatusBadge } from "../components/StatusBadge";
import { Badge } from "../components/ui/Badge";
import { LinkButton } from "../components/ui/Button";
import { Card, CardHeader } from "../components/ui/Card";
import { Skeleton } from "../components/ui/Skeleton";
import { TabList } from "../components/ui/Tabs";
import { useChartSettings } from "../hooks/useChartSettings";
import { idFromPath, projectHref, projectsHref } from "../lib/address";
import { formatDuration, formatMetricValue } from "../lib/format";
import { RelativeTime } from "../components/RelativeTime";
import { ConfigTab } from "./run/ConfigTab";
import { ContinuationsTab } from "./run/ContinuationsTab";
import { MetricExplorer } from "./run/MetricExplorer";
import { SystemTab } from "./run/SystemTab";

/** A run's page; "back" leads to the run's project once its record names it. */
export function RunPage() {
  const runId = idFromPath(useLocation().pathname, "/runs/");
  const project = useRun(runId).data?.project;
  return (
    <div className="space-y-6">
      <LinkButton href={project ? projectHref(project) : projectsHref()} variant="ghost" size="sm" className="-ml-3">
        <ArrowLeft className="size-4" aria-hidden />
        {project ? `Back to ${project}` : "Back to Projects"}
      </LinkButton>
      <RunView runId={runId} />
    </div>
  );
}

/** A run's heading, latest values and tabs: metrics with their charts, config, continuations, system. */
export function RunView({ runId }: { runId: string }) {
  const runQuery = useRun(runId);
  const run = runQuery.data ?? null;
  const running = run?.status === "running";
  const latest = useLatestValues(runId, running);
  const conts = useContinuations(runId, running);
  const continuations = conts.data ?? [];
  // Asked for beside the record rather than after it: a wide run's names take a while.
  useMetricNames(runId, false);

  const [tab, setTab] = useState("metrics");
  const [search, setSearch] = useState("");
  const chartSettings = useChartSettings();

  const indexing = indexingProgress(runQuery);
  if (indexing) return <IndexingHeading runId={runId} progress={indexing} />;
  if (runQuery.isPending)
    return (
      <div className="space-y-4">
        <Skeleton className="h-8 w-40" />
        <Skeleton className="h-10 w-72" />
        <Skeleton className="h-5 w-56" />
        <Skeleton className="h-72" />
      </div>
    );
  if (!run) return <div className="py-16 text-center text-lg text-muted-foreground">Run not found</div>;

  const tags = Array.isArray(run.tags) ? run.tags : [];
  const tabs = [
    { value: "metrics", label: "Metrics" },
    { value: "config", label: "Config" },
    ...(continuations.length > 0
      ? [
          {
            value: "continuations",
            label: (
              <>
                <Rewind className="size-3.5" aria-hidden />
                {`Continuations (${continuations.length})`}
              </>
            ),
          },
        ]
      : []),
    { value: "system", label: "System" },
  ];
  const openTab = tab === "continuations" && continuations.length === 0 ? "metrics" : tab;

  return (
    <div className="space-y-6">
      <div className="flex flex-col gap-3 sm:flex-row sm:items-start sm:justify-between">
        <div className="min-w-0 space-y-1">
          <h1 className="flex flex-wrap items-center gap-3 text-2xl font-bold tracking-tight wrap-anywhere">
            <span>{run.name || run.id}</span>
            <RunStatusBadge status={run.status} />
          </h1>
          {run.description && <p className="text-muted-foreground">{run.description}</p>}
          <div className="flex flex-wrap items-center gap-x-4 gap-y-1 text-sm text-muted-foreground" data-testid="run-identity">
            {run.project && <span>Project {run.project}</span>}
            <span>
              ID <span className="font-mono text-xs break-all select-all">{run.id}</span>
            </span>
          </div>
          <div className="flex flex-wrap items-center gap-4 text-sm text-muted-foreground">
            <span>
              Started <RelativeTime at={run.started_at} />
            </span>
            {typeof run.duration_seconds === "number" && (
              <span className="inline-flex items-center gap-1">
                <Clock className="size-4" aria-hidden />
                {formatDuration(run.duration_seconds)}
              </span>
            )}
          </div>
        </div>
        {tags.length > 0 && (
          <div className="flex flex-wrap gap-1 sm:justify-end">
            {tags.map((t, i) => (
              <Badge key={`${t}-${i}`} tone="outline">
                {t}
              </Badge>
            ))}
          </div>
        )}
      </div>

      <LatestValues values={latest.data ?? {}} indexing={indexingProgress(latest)} />

      <TabList items={tabs} value={openTab} onChange={setTab} />

      {openTab === "metrics" && (
        <MetricExplorer
          runId={runId}
          project={run.project ?? ""}
          running={running}
          continuations={continuations}
          search={search}
          onSearch={setSearch}
          chartSettings={chartSettings}
        />
      )}
      {openTab === "config" && <ConfigTab config={run.config} />}
      {openTab === "continuations" && <ContinuationsTab continuations={continuations} />}
      {openTab === "system" && <SystemTab run={run} />}
    </div>
  );
}

/** The first four latest values, or in their place how far the server has indexed the run. */
function LatestValues({ values, indexing }: { values: Record<string, number>; indexing: IndexProgress | null }) {
  if (indexing) return <IndexingProgress progress={indexing} className="h-24 rounded-lg border bg-card" />;
  const entries = Object.entries(values).slice(0, 4);
  if (entries.length === 0) return null;
  return (
    <div className="grid grid-cols-2 gap-3 lg:grid-cols-4" data-testid="latest-values">
      {entries.map(([name, value]) => (
        <Card key={name}>
          <CardHeader className="gap-1">
            <span className="truncate text-xs text-muted-foreground" title={name}>
              {name}
            </span>
            <span className="text-2xl font-bold tabular-nums">{formatMetricValue(value)}</span>
          </CardHeader>
        </Card>
      ))}
    </div>
  );
}

/** The run's heading while the server indexes its metrics: its id and how far the index has come. */
function IndexingHeading({ runId, progress }: { runId: string; progress: IndexProgress }) {
  return (
    <div className="space-y-6">
      <h1 className="text-2xl font-bold tracking-tight wrap-anywhere">{runId}</h1>
      <IndexingProgress progress={progress} className="h-24 rounded-lg border bg-card" />
    </div>
  );
}

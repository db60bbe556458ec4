import { useState } from "react";
import { useLocation } from "react-router";
import { ArrowLeft, Clock, Rewind } from "lucide-react";
import { useContinuations, useLatestValues, useRun } from "../api/queries";
import { RunStatusBadge } from "../components/StatusBadge";
import { Badge } from "../components/ui/Badge";
import { LinkButton } from "../components/ui/Button";
import { Card, CardHeader } from "../components/ui/Card";
import { Skeleton } from "../components/ui/Skeleton";
import { TabList } from "../components/ui/Tabs";
import { idFromPath } from "../lib/address";
import { formatDuration, formatMetricValue, formatRelativeTime } from "../lib/format";
import type { XMode, YScale } from "../lib/scale";
import { ConfigTab } from "./run/ConfigTab";
import { ContinuationsTab } from "./run/ContinuationsTab";
import { MetricExplorer } from "./run/MetricExplorer";
import { SystemTab } from "./run/SystemTab";

export function RunPage() {
  const runId = idFromPath(useLocation().pathname, "/runs/");
  return (
    <div className="space-y-6">
      <LinkButton href="/projects" variant="ghost" size="sm" className="-ml-3">
        <ArrowLeft className="size-4" aria-hidden />
        Back to Projects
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

  const [tab, setTab] = useState("metrics");
  const [metric, setMetric] = useState<string | null>(null);
  const [xMode, setXMode] = useState<XMode>("step");
  const [yScale, setYScale] = useState<YScale>("linear");
  const [smoothing, setSmoothing] = useState(0);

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

  const latestEntries = Object.entries(latest.data ?? {}).slice(0, 4);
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
          <h1 className="flex flex-wrap items-center gap-3 text-2xl font-bold tracking-tight break-all">
            <span>{run.name || run.id}</span>
            <RunStatusBadge status={run.status} />
          </h1>
          {run.description && <p className="text-muted-foreground">{run.description}</p>}
          <div className="flex flex-wrap items-center gap-4 text-sm text-muted-foreground">
            <span>Started {run.started_at ? formatRelativeTime(run.started_at) : "-"}</span>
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

      {latestEntries.length > 0 && (
        <div className="grid grid-cols-2 gap-3 lg:grid-cols-4" data-testid="latest-values">
          {latestEntries.map(([name, value]) => (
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
      )}

      <TabList items={tabs} value={openTab} onChange={setTab} />

      {openTab === "metrics" && (
        <MetricExplorer
          runId={runId}
          running={running}
          continuations={continuations}
          metric={metric}
          onMetric={setMetric}
          xMode={xMode}
          onXMode={setXMode}
          yScale={yScale}
          onYScale={setYScale}
          smoothing={smoothing}
          onSmoothing={setSmoothing}
        />
      )}
      {openTab === "config" && <ConfigTab config={run.config} />}
      {openTab === "continuations" && <ContinuationsTab continuations={continuations} />}
      {openTab === "system" && <SystemTab run={run} />}
    </div>
  );
}

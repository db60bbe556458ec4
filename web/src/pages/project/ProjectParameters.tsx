import { useState } from "react";
import { ApiError } from "../../api/client";
import { useParallelRuns, useProjectKeys, useProjectSweeps } from "../../api/queries";
import { MetricPicker } from "../../components/charts/MetricPicker";
import { Card, CardContent, CardHeader, CardTitle } from "../../components/ui/Card";
import { Skeleton } from "../../components/ui/Skeleton";
import { Toggle } from "../../components/ui/Toggle";
import { formatCount } from "../../lib/format";
import { firstAxes, type Brush } from "../../lib/parallel";
import { AGGREGATES, commonestMetric, metricColumn, runKeys, type Aggregate } from "../../lib/runColumns";
import { ParameterPanel } from "../parameters/ParameterPanel";

/**
 * The project's runs the typed filter selects in parallel coordinates (brushing writes the filter
 * box) beside the importance of their config keys for a metric.
 */
export function ProjectParameters({
  slug,
  filter,
  brushes,
  onBrushes,
}: {
  slug: string;
  /** The filter typed, without the brushes. */
  filter: string;
  brushes: Record<string, Brush>;
  onBrushes: (b: Record<string, Brush>, expression: string) => void;
}) {
  const local = { source: "local", team: "" };
  const names = useProjectKeys(slug, local, true);
  const metrics = names.data?.metrics ?? [];
  const [picked, setPicked] = useState<string | null>(null);
  const [agg, setAgg] = useState<Aggregate>("latest");
  // Until a metric is picked: the newest sweep's metric, else the one most of the runs drawn have
  // (the first by name while they load).
  // The runs' latest metrics do not depend on the column asked for, so the choice settles at once.
  const [asked, setAsked] = useState<string>("");
  const search = useParallelRuns(slug, filter, asked ? [metricColumn(asked, agg)] : []);
  const runs = search.data?.runs ?? [];
  const sweeps = useProjectSweeps(slug, local).data ?? [];
  const swept = sweeps.map((sw) => sw.metric_name ?? "").find((m) => metrics.includes(m));
  const metric = picked !== null && metrics.includes(picked) ? picked : (swept ?? commonestMetric(runs) ?? metrics[0] ?? "");
  if (metric !== asked) setAsked(metric);
  const keys = runKeys(runs).config;
  const [chosen, setChosen] = useState<string[] | null>(null);
  const axes = chosen ?? firstAxes(keys, runs.map((r) => r.config));
  const refused = search.error instanceof ApiError && search.error.status === 400;

  let body;
  if (names.isPending || (search.isPending && !refused)) body = <Skeleton className="h-96" />;
  else if (metrics.length === 0) body = <p className="py-12 text-center text-muted-foreground">No metrics logged yet</p>;
  else if (refused) body = <p className="py-12 text-center text-muted-foreground">The filter above is not valid</p>;
  else
    body = (
      <ParameterPanel
        project={slug}
        runs={runs}
        metric={metric}
        agg={agg}
        keys={keys}
        chosen={axes}
        onChosen={setChosen}
        brushing={{ brushes, onBrushes }}
        importance={{ filter }}
      />
    );
  const total = search.data?.total ?? 0;
  return (
    <Card data-testid="project-parameters">
      <CardHeader className="gap-3">
        <CardTitle>Parameters</CardTitle>
        <div className="flex flex-wrap items-center gap-3">
          {metrics.length > 0 && <MetricPicker metrics={metrics} metric={metric} onMetric={setPicked} />}
          <Toggle label="Value:" value={agg} onChange={setAgg} options={AGGREGATES.map((a) => ({ value: a, label: a }))} />
          {total > runs.length && (
            <span className="text-xs text-muted-foreground">
              The first {formatCount(runs.length)} of {formatCount(total)} runs
            </span>
          )}
        </div>
      </CardHeader>
      <CardContent>{body}</CardContent>
    </Card>
  );
}

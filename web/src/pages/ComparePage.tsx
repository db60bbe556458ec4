import { useParams, useSearchParams } from "react-router";
import { GitCompare } from "lucide-react";
import { hasServer } from "../api/client";
import { useRunDiff, useRuns } from "../api/queries";
import type { ComparedRun } from "../components/charts/comparedSeries";
import { BackButton } from "../components/BackButton";
import { Card, CardContent, CardHeader, CardTitle } from "../components/ui/Card";
import { Skeleton } from "../components/ui/Skeleton";
import { comparedIds, projectHref } from "../lib/address";
import { configOperand } from "../lib/filterText";
import { plural } from "../lib/format";
import { CompareChart } from "./compare/CompareChart";
import { ConfigDiff } from "./compare/ConfigDiff";
import { MetricsDiff } from "./compare/MetricsDiff";

/** Several runs of a project side by side (`?runs=a,b,c`). */
export function ComparePage() {
  const slug = useParams().slug ?? "";
  const [params] = useSearchParams();
  const ids = comparedIds(params.get("runs"));
  return (
    <div className="space-y-6">
      <div className="space-y-3">
        <BackButton fallback={projectHref(slug)} />
        <div>
          <h1 className="flex items-center gap-2 text-2xl font-bold tracking-tight">
            <GitCompare className="size-6 shrink-0 text-primary" aria-hidden />
            Compare runs
          </h1>
          <p className="mt-1 text-muted-foreground">
            <a href={projectHref(slug)} className="hover:underline">
              {slug}
            </a>{" "}
            · {plural(ids.length, "run")}
          </p>
        </div>
      </div>
      <Comparison ids={ids} />
    </div>
  );
}

/** The runs' chart, config differences and metric values; the metric, grouping and "all" kept in the address. */
export function Comparison({ ids }: { ids: string[] }) {
  const slug = useParams().slug ?? "";
  const [params, setParams] = useSearchParams();
  const all = params.get("all") === "true";
  const set = (key: string, value: string) =>
    setParams(
      (p) => {
        const next = new URLSearchParams(p);
        if (value) next.set(key, value);
        else next.delete(key);
        return next;
      },
      { replace: true },
    );

  const records = useRuns(ids);
  const diff = useRunDiff(ids, all);
  const runs: ComparedRun[] = ids.map((id, i) => ({ id, name: records[i]?.data?.name || id }));

  if (ids.length < 2) return <p className="py-16 text-center text-muted-foreground">Select at least 2 runs to compare</p>;
  if (diff.isError) return <p className="py-16 text-center text-destructive">{diff.error.message}</p>;
  if (!diff.data) return <Skeleton className="h-96" />;
  const d = diff.data;
  const metrics = d.metrics.map((m) => m.name);
  const metric = metrics.includes(params.get("metric") ?? "") ? params.get("metric")! : metrics[0];
  // The server groups runs; a report carries no groups, so it offers none.
  const choices = hasServer() ? [...d.config.flatMap((c) => configOperand(c.key) ?? []), "tag", "status"] : [];
  return (
    <>
      <Card>
        <CardHeader>
          <CardTitle>Metrics</CardTitle>
        </CardHeader>
        <CardContent>
          <CompareChart
            project={slug}
            runs={runs}
            metrics={metrics}
            metric={metric}
            onMetric={(m) => set("metric", m)}
            choices={choices}
            groupBy={params.get("group") ?? ""}
            onGroupBy={(by) => set("group", by)}
          />
        </CardContent>
      </Card>
      <Card>
        <CardHeader className="flex-row items-center justify-between gap-3">
          <CardTitle>{all ? "Config" : "Changed config"}</CardTitle>
          <label className="flex cursor-pointer items-center gap-2 text-xs text-muted-foreground">
            <input
              type="checkbox"
              checked={all}
              onChange={() => set("all", all ? "" : "true")}
              className="size-4 accent-[var(--primary)]"
            />
            Show all keys
          </label>
        </CardHeader>
        <CardContent>
          <ConfigDiff runs={runs} config={d.config} all={all} />
        </CardContent>
      </Card>
      <Card>
        <CardHeader>
          <CardTitle>Metric values</CardTitle>
        </CardHeader>
        <CardContent>
          <MetricsDiff runs={runs} metrics={d.metrics} />
        </CardContent>
      </Card>
    </>
  );
}

import { useState } from "react";
import { useParallelRuns } from "../../api/queries";
import type { ParameterSpec, Run, Sweep } from "../../api/types";
import { Card, CardContent, CardHeader, CardTitle } from "../../components/ui/Card";
import { metricColumn, runKeys, type Aggregate } from "../../lib/runColumns";
import { ParameterPanel } from "../parameters/ParameterPanel";

/** The value of a sweep's runs that counts: the lowest when it minimizes its metric, the highest when it maximizes it. */
export function sweepAggregate(goal: string | undefined): Aggregate {
  return goal === "minimize" ? "min" : goal === "maximize" ? "max" : "latest";
}

/**
 * The sweep's runs in parallel coordinates over its parameters and its metric, beside the parameters'
 * importance; the brushes' expression is shown to be used with `ovk ls --filter`.
 */
export function SweepParallel({ sweep, runs, parameters }: { sweep: Sweep; runs: Run[]; parameters: ParameterSpec[] }) {
  const project = runs[0]?.project ?? "";
  const metric = sweep.metric_name ?? "";
  const agg = sweepAggregate(sweep.metric_goal);
  // The sweep's runs by their ids, however many.
  const withColumn = useParallelRuns(project, "", [metricColumn(metric, agg)], runs.map((r) => r.id));
  const drawn = withColumn.data?.runs ?? runs;
  const [chosen, setChosen] = useState<string[] | null>(null);
  const paramTypes = Object.fromEntries(parameters.map((p) => [p.name, p.type ?? ""]));

  if (!project || !metric) return null;
  return (
    <Card data-testid="sweep-parallel">
      <CardHeader>
        <CardTitle>Parameters and {metric}</CardTitle>
      </CardHeader>
      <CardContent>
        <ParameterPanel
          project={project}
          runs={drawn}
          metric={metric}
          agg={agg}
          keys={runKeys(drawn).config}
          chosen={chosen ?? parameters.map((p) => p.name)}
          onChosen={setChosen}
          paramTypes={paramTypes}
          importance={{ filter: "", sweep: sweep.id }}
        />
      </CardContent>
    </Card>
  );
}

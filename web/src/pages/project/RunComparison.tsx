import { useState } from "react";
import { useComparedMetricNames } from "../../api/queries";
import { ChartToggles } from "../../components/ChartToggles";
import { COMPARED_HEIGHT, ComparedChart } from "../../components/charts/ComparedChart";
import type { ComparedRun } from "../../components/charts/comparedSeries";
import { GroupBySelect } from "../../components/charts/GroupBySelect";
import { Card, CardContent, CardHeader, CardTitle } from "../../components/ui/Card";
import { Skeleton } from "../../components/ui/Skeleton";
import type { ChartSettingsState } from "../../hooks/useChartSettings";

interface Props {
  project: string;
  runs: ComparedRun[];
  /** The metric shown; null for the first one. */
  metric: string | null;
  onMetric: (m: string) => void;
  chartSettings: ChartSettingsState;
  /** Keys the runs can be grouped by (`config.key`, `tag`). */
  groupChoices: string[];
}

/** The panel beside the narrowed runs table: one metric of the selected runs at a time, a line per run or per group. */
export function RunComparison(props: Props) {
  const [groupBy, setGroupBy] = useState("");
  const by = props.groupChoices.includes(groupBy) ? groupBy : "";
  return (
    <Card className="min-w-0 flex-1" data-testid="run-comparison">
      <CardHeader className="flex-row flex-wrap items-center justify-between gap-3">
        <CardTitle>Run Comparison</CardTitle>
        <div className="flex flex-wrap items-center gap-3">
          <GroupBySelect choices={props.groupChoices} value={by} onChange={setGroupBy} />
          <ChartToggles state={props.chartSettings} band={by !== ""} xMode={by === ""} />
        </div>
      </CardHeader>
      <CardContent>
        <ComparedMetrics {...props} by={by} />
      </CardContent>
    </Card>
  );
}

// The metrics to pick from are the first run's.
function ComparedMetrics({ project, runs, metric, onMetric, chartSettings, by }: Props & { by: string }) {
  const enough = runs.length >= 2;
  const names = useComparedMetricNames(enough ? runs[0].id : undefined);
  if (!enough) return <p className="py-12 text-center text-muted-foreground">Select at least 2 runs to compare</p>;
  if (names.isPending) return <Skeleton style={{ height: COMPARED_HEIGHT }} />;
  const metrics = names.data ?? [];
  const active = metric !== null && metrics.includes(metric) ? metric : metrics[0];
  const grouping = by ? { project, by, filter: "", runs: runs.map((r) => r.id) } : null;
  return <ComparedChart runs={runs} metrics={metrics} metric={active} onMetric={onMetric} settings={chartSettings.settings} grouping={grouping} />;
}

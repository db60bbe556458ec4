import { useComparedMetricNames } from "../../api/queries";
import { ChartToggles } from "../../components/ChartToggles";
import { COMPARED_HEIGHT, ComparedChart } from "../../components/charts/ComparedChart";
import type { ComparedRun } from "../../components/charts/comparedSeries";
import { Card, CardContent, CardHeader, CardTitle } from "../../components/ui/Card";
import { Skeleton } from "../../components/ui/Skeleton";
import type { ChartSettingsState } from "../../hooks/useChartSettings";

interface Props {
  runs: ComparedRun[];
  /** The metric shown; null for the first one. */
  metric: string | null;
  onMetric: (m: string) => void;
  chartSettings: ChartSettingsState;
}

/** The panel beside the narrowed runs table: one metric of the selected runs at a time. */
export function RunComparison(props: Props) {
  return (
    <Card className="min-w-0 flex-1" data-testid="run-comparison">
      <CardHeader className="flex-row flex-wrap items-center justify-between gap-3">
        <CardTitle>Run Comparison</CardTitle>
        <div className="flex flex-wrap items-center gap-3">
          <ChartToggles state={props.chartSettings} />
        </div>
      </CardHeader>
      <CardContent>
        <ComparedMetrics {...props} />
      </CardContent>
    </Card>
  );
}

// The metrics to pick from are the first run's.
function ComparedMetrics({ runs, metric, onMetric, chartSettings }: Props) {
  const enough = runs.length >= 2;
  const names = useComparedMetricNames(enough ? runs[0].id : undefined);
  if (!enough) return <p className="py-12 text-center text-muted-foreground">Select at least 2 runs to compare</p>;
  if (names.isPending) return <Skeleton style={{ height: COMPARED_HEIGHT }} />;
  const metrics = names.data ?? [];
  const active = metric !== null && metrics.includes(metric) ? metric : metrics[0];
  return <ComparedChart runs={runs} metrics={metrics} metric={active} onMetric={onMetric} settings={chartSettings.settings} />;
}

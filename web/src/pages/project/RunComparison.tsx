import { useComparedMetricNames } from "../../api/queries";
import { ComparisonChart } from "../../components/charts/ComparisonChart";
import type { ComparedRun } from "../../components/charts/comparedSeries";
import { MetricPanel } from "../../components/charts/MetricPanel";
import { XModeToggle, YScaleToggle } from "../../components/ChartToggles";
import { Card, CardContent, CardHeader, CardTitle } from "../../components/ui/Card";
import { Skeleton } from "../../components/ui/Skeleton";
import type { XMode, YScale } from "../../lib/scale";

/** The comparison's metric (null: the first one) and axes, kept while runs are picked and dropped. */
export interface ComparisonView {
  metric: string | null;
  xMode: XMode;
  yScale: YScale;
}

export const FIRST_VIEW: ComparisonView = { metric: null, xMode: "step", yScale: "linear" };

/** The panel beside the narrowed runs table: one metric of the selected runs at a time. */
export function RunComparison({
  runs,
  view,
  onView,
}: {
  runs: ComparedRun[];
  view: ComparisonView;
  onView: (v: ComparisonView) => void;
}) {
  return (
    <Card className="min-w-0 flex-1" data-testid="run-comparison">
      <CardHeader className="flex-row flex-wrap items-center justify-between gap-3">
        <CardTitle>Run Comparison</CardTitle>
        <div className="flex flex-wrap items-center gap-3">
          <XModeToggle value={view.xMode} onChange={(xMode) => onView({ ...view, xMode })} />
          <YScaleToggle value={view.yScale} onChange={(yScale) => onView({ ...view, yScale })} />
        </div>
      </CardHeader>
      <CardContent>
        <ComparedMetrics runs={runs} view={view} onMetric={(metric) => onView({ ...view, metric })} />
      </CardContent>
    </Card>
  );
}

// The metrics to pick from are the first run's.
function ComparedMetrics({ runs, view, onMetric }: { runs: ComparedRun[]; view: ComparisonView; onMetric: (m: string) => void }) {
  const enough = runs.length >= 2;
  const names = useComparedMetricNames(enough ? runs[0].id : undefined);
  if (!enough) return <p className="py-12 text-center text-muted-foreground">Select at least 2 runs to compare</p>;
  if (names.isPending) return <Skeleton style={{ height: 400 }} />;
  const metrics = names.data ?? [];
  const metric = view.metric !== null && metrics.includes(view.metric) ? view.metric : metrics[0];
  return (
    <div className="space-y-4">
      <MetricPanel metrics={metrics} metric={metric} onMetric={onMetric} legendItem="a run">
        <ComparisonChart runs={runs} metric={metric} height={400} xMode={view.xMode} yScale={view.yScale} />
      </MetricPanel>
    </div>
  );
}

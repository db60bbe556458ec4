import type { ChartSettings } from "../../hooks/useChartSettings";
import type { GroupRequest } from "../../api/queries";
import { ComparisonChart } from "./ComparisonChart";
import type { ComparedRun } from "./comparedSeries";
import { GroupedChart } from "./GroupedChart";
import { MetricPicker } from "./MetricPicker";

/** Height of a compared chart, and of what stands in its place while the metrics load. */
export const COMPARED_HEIGHT = 400;

/**
 * One metric of several runs under the metric's picker, drawn with the page's settings: a line per
 * run, or with `grouping` a line per group (grouped by the server) inside its band; below it the legend's hint. A note when
 * there is no metric to pick.
 */
export function ComparedChart({
  runs,
  metrics,
  metric,
  onMetric,
  settings,
  grouping = null,
}: {
  runs: ComparedRun[];
  metrics: string[];
  metric: string;
  onMetric: (m: string) => void;
  settings: ChartSettings;
  /** The compared runs as a filter and the key to group them by; null for a line per run. */
  grouping?: Omit<GroupRequest, "metric"> | null;
}) {
  if (metrics.length === 0) return <p className="py-12 text-center text-muted-foreground">No metrics available for comparison</p>;
  return (
    <div className="space-y-4">
      <MetricPicker metrics={metrics} metric={metric} onMetric={onMetric} />
      {grouping ? (
        <GroupedChart request={{ ...grouping, metric }} height={COMPARED_HEIGHT} settings={settings} />
      ) : (
        <ComparisonChart runs={runs} metric={metric} height={COMPARED_HEIGHT} settings={settings} />
      )}
      <p className="text-center text-xs text-muted-foreground">Click on {grouping ? "a group" : "a run"} in the legend to highlight it</p>
    </div>
  );
}

import type { ReactNode } from "react";
import { MetricPicker } from "./MetricPicker";

/** The compared metric's picker over its chart and the legend's hint; a note when there is no metric. */
export function MetricPanel({
  metrics,
  metric,
  onMetric,
  legendItem,
  children,
}: {
  metrics: string[];
  metric: string;
  onMetric: (m: string) => void;
  /** What a legend entry stands for: "a run" or "a group". */
  legendItem: string;
  children: ReactNode;
}) {
  if (metrics.length === 0) return <p className="py-12 text-center text-muted-foreground">No metrics available for comparison</p>;
  return (
    <>
      <MetricPicker metrics={metrics} metric={metric} onMetric={onMetric} />
      {children}
      <p className="text-center text-xs text-muted-foreground">Click on {legendItem} in the legend to highlight it</p>
    </>
  );
}

import { ChartToggles } from "../../components/ChartToggles";
import { ComparedChart } from "../../components/charts/ComparedChart";
import type { ComparedRun } from "../../components/charts/comparedSeries";
import { GroupBySelect } from "../../components/charts/GroupBySelect";
import { useChartSettings } from "../../hooks/useChartSettings";

/**
 * The compared runs' chart: a picker of the metric, one line per run, or grouped by a key (the
 * server groups the runs, selected by their ids) one line per group inside its band.
 */
export function CompareChart({
  project,
  runs,
  metrics,
  metric,
  onMetric,
  choices,
  groupBy,
  onGroupBy,
}: {
  project: string;
  runs: ComparedRun[];
  metrics: string[];
  metric: string;
  onMetric: (m: string) => void;
  /** Keys to group by: `config.key`, `tag`. */
  choices: string[];
  groupBy: string;
  onGroupBy: (by: string) => void;
}) {
  const chartSettings = useChartSettings();
  const by = choices.includes(groupBy) ? groupBy : "";
  const grouping = by ? { project, by, filter: "", runs: runs.map((r) => r.id) } : null;
  return (
    <div className="space-y-4">
      <div className="flex flex-wrap items-center gap-x-4 gap-y-2 text-xs">
        <GroupBySelect choices={choices} value={by} onChange={onGroupBy} />
        <ChartToggles state={chartSettings} band={grouping !== null} xMode={grouping === null} />
      </div>
      <ComparedChart runs={runs} metrics={metrics} metric={metric} onMetric={onMetric} settings={chartSettings.settings} grouping={grouping} />
    </div>
  );
}

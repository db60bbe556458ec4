import { useMemo } from "react";
import { ChartToggles } from "../../components/ChartToggles";
import { ComparedChart } from "../../components/charts/ComparedChart";
import type { ComparedRun } from "../../components/charts/comparedSeries";
import { useChartSettings } from "../../hooks/useChartSettings";
import { groupRuns } from "../../lib/grouping";

export interface GroupChoice {
  /** What the select shows and the address keeps: `config.key` or `tags`. */
  by: string;
  /** The label's name before `=`. */
  name: string;
  /** One value per compared run. */
  values: unknown[];
}

/**
 * The compared runs' chart: a picker of the metric, one line per run, or with a grouping one line per
 * group inside its band.
 */
export function CompareChart({
  runs,
  metrics,
  metric,
  onMetric,
  choices,
  groupBy,
  onGroupBy,
}: {
  runs: ComparedRun[];
  metrics: string[];
  metric: string;
  onMetric: (m: string) => void;
  choices: GroupChoice[];
  groupBy: string;
  onGroupBy: (by: string) => void;
}) {
  const chartSettings = useChartSettings();
  const choice = choices.find((c) => c.by === groupBy);
  const valuesKey = JSON.stringify(choice?.values ?? null);
  const groups = useMemo(() => (choice ? groupRuns(choice.name, choice.values) : null), [choice?.name, valuesKey]);

  return (
    <div className="space-y-4">
      <div className="flex flex-wrap items-center gap-x-4 gap-y-2 text-xs">
        <label className="flex items-center gap-1.5">
          <span className="text-muted-foreground">Group by:</span>
          <select
            value={choice ? groupBy : ""}
            onChange={(e) => onGroupBy(e.target.value)}
            aria-label="Group by"
            className="h-7 rounded-md border bg-card px-1.5 text-xs"
          >
            <option value="">None</option>
            {choices.map((c) => (
              <option key={c.by} value={c.by}>
                {c.by}
              </option>
            ))}
          </select>
        </label>
        <ChartToggles state={chartSettings} band={groups !== null} />
      </div>
      <ComparedChart runs={runs} metrics={metrics} metric={metric} onMetric={onMetric} settings={chartSettings.settings} groups={groups} />
    </div>
  );
}

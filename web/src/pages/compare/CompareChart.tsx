import { useMemo, useState } from "react";
import { ComparisonChart } from "../../components/charts/ComparisonChart";
import type { ComparedRun } from "../../components/charts/comparedSeries";
import { GroupedChart } from "../../components/charts/GroupedChart";
import { MetricPanel } from "../../components/charts/MetricPanel";
import { BandToggle, XModeToggle, YScaleToggle } from "../../components/ChartToggles";
import { groupRuns, type Band } from "../../lib/grouping";
import type { XMode, YScale } from "../../lib/scale";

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
  const [xMode, setXMode] = useState<XMode>("step");
  const [yScale, setYScale] = useState<YScale>("linear");
  const [band, setBand] = useState<Band>("range");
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
        {groups && (
          <BandToggle value={band} onChange={setBand} />
        )}
        <XModeToggle value={xMode} onChange={setXMode} />
        <YScaleToggle value={yScale} onChange={setYScale} />
      </div>
      <MetricPanel metrics={metrics} metric={metric} onMetric={onMetric} legendItem={groups ? "a group" : "a run"}>
        {groups ? (
          <GroupedChart runs={runs} groups={groups} metric={metric} band={band} height={400} xMode={xMode} yScale={yScale} />
        ) : (
          <ComparisonChart runs={runs} metric={metric} height={400} xMode={xMode} yScale={yScale} />
        )}
      </MetricPanel>
    </div>
  );
}

import type { Run } from "../../api/types";
import { ChartToggles } from "../../components/ChartToggles";
import { COMPARED_HEIGHT, ComparedChart } from "../../components/charts/ComparedChart";
import { Card, CardContent, CardHeader, CardTitle } from "../../components/ui/Card";
import { Skeleton } from "../../components/ui/Skeleton";
import type { ChartSettingsState } from "../../hooks/useChartSettings";

export function SweepMetricsTab(props: {
  runs: Run[];
  names: string[];
  namesLoading: boolean;
  metric: string | null;
  onMetric: (m: string) => void;
  chartSettings: ChartSettingsState;
}) {
  const { runs, names } = props;
  const active = props.metric && names.includes(props.metric) ? props.metric : names[0];
  let body;
  if (runs.length === 0) body = <p className="py-12 text-center text-muted-foreground">No runs in this sweep yet</p>;
  else if (props.namesLoading) body = <Skeleton style={{ height: COMPARED_HEIGHT }} />;
  else
    body = (
      <ComparedChart
        runs={runs.map((r) => ({ id: r.id, name: r.name || r.id }))}
        metrics={names}
        metric={active}
        onMetric={props.onMetric}
        settings={props.chartSettings.settings}
      />
    );
  return (
    <Card>
      <CardHeader className="flex-row flex-wrap items-center justify-between gap-3">
        <CardTitle>Run Comparison</CardTitle>
        <div className="flex flex-wrap items-center gap-3">
          <ChartToggles state={props.chartSettings} />
        </div>
      </CardHeader>
      <CardContent>{body}</CardContent>
    </Card>
  );
}

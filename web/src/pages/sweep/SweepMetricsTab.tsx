import type { Run } from "../../api/types";
import { ComparisonChart } from "../../components/charts/ComparisonChart";
import { MetricPanel } from "../../components/charts/MetricPanel";
import { XModeToggle, YScaleToggle } from "../../components/ChartToggles";
import { Card, CardContent, CardHeader, CardTitle } from "../../components/ui/Card";
import { Skeleton } from "../../components/ui/Skeleton";
import type { XMode, YScale } from "../../lib/scale";

export function SweepMetricsTab(props: {
  runs: Run[];
  names: string[];
  namesLoading: boolean;
  metric: string | null;
  onMetric: (m: string) => void;
  xMode: XMode;
  onXMode: (m: XMode) => void;
  yScale: YScale;
  onYScale: (s: YScale) => void;
}) {
  const { runs, names } = props;
  const active = props.metric && names.includes(props.metric) ? props.metric : names[0];
  let body;
  if (runs.length === 0) body = <p className="py-12 text-center text-muted-foreground">No runs in this sweep yet</p>;
  else if (props.namesLoading) body = <Skeleton style={{ height: 400 }} />;
  else
    body = (
      <div className="space-y-4">
        <MetricPanel metrics={names} metric={active} onMetric={props.onMetric} legendItem="a run">
          <ComparisonChart
            runs={runs.map((r) => ({ id: r.id, name: r.name || r.id }))}
            metric={active}
            height={400}
            xMode={props.xMode}
            yScale={props.yScale}
          />
        </MetricPanel>
      </div>
    );
  return (
    <Card>
      <CardHeader className="flex-row flex-wrap items-center justify-between gap-3">
        <CardTitle>Run Comparison</CardTitle>
        <div className="flex flex-wrap items-center gap-3">
          <XModeToggle value={props.xMode} onChange={props.onXMode} />
          <YScaleToggle value={props.yScale} onChange={props.onYScale} />
        </div>
      </CardHeader>
      <CardContent>{body}</CardContent>
    </Card>
  );
}

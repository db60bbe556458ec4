import { Download } from "lucide-react";
import { hasServer } from "../../api/client";
import { metricCsvHref, useMetricNames } from "../../api/queries";
import type { Continuation } from "../../api/types";
import { MetricChart } from "../../components/charts/MetricChart";
import { XModeToggle, YScaleToggle } from "../../components/ChartToggles";
import { LinkButton } from "../../components/ui/Button";
import { Card, CardContent, CardHeader, CardTitle } from "../../components/ui/Card";
import { Skeleton } from "../../components/ui/Skeleton";
import { TabList } from "../../components/ui/Tabs";
import type { XMode, YScale } from "../../lib/scale";

/** One tab per metric of the run, each with its chart and the page's shared chart settings. */
export function MetricExplorer(props: {
  runId: string;
  running: boolean;
  continuations: Continuation[];
  metric: string | null;
  onMetric: (m: string) => void;
  xMode: XMode;
  onXMode: (m: XMode) => void;
  yScale: YScale;
  onYScale: (s: YScale) => void;
  smoothing: number;
  onSmoothing: (s: number) => void;
}) {
  const { runId, running } = props;
  const names = useMetricNames(runId, running ? 2000 : false);

  if (names.isPending)
    return (
      <div className="space-y-3">
        <Skeleton className="h-9 w-64" />
        <Skeleton className="h-80" />
      </div>
    );
  const list = names.data ?? [];
  if (list.length === 0)
    return (
      <Card>
        <CardContent className="py-12 text-center text-muted-foreground sm:pt-12">No metrics logged yet</CardContent>
      </Card>
    );
  const active = props.metric && list.includes(props.metric) ? props.metric : list[0];

  return (
    <div className="space-y-4">
      <TabList value={active} onChange={props.onMetric} items={list.map((m) => ({ value: m, label: m }))} />
      <Card>
        <CardHeader className="flex-row flex-wrap items-center justify-between gap-3">
          <CardTitle className="flex items-center gap-2 break-all">
            {active}
            {running && (
              <span className="inline-flex items-center gap-1.5 text-xs font-normal text-success">
                <span className="size-2 animate-pulse rounded-full bg-success" />
                Live
              </span>
            )}
          </CardTitle>
          <div className="flex flex-wrap items-center gap-3">
            <XModeToggle value={props.xMode} onChange={props.onXMode} />
            <YScaleToggle value={props.yScale} onChange={props.onYScale} />
            <label className="flex items-center gap-2 text-xs">
              <span className="text-muted-foreground">Smoothing</span>
              <input
                type="range"
                min={0}
                max={0.99}
                step={0.01}
                value={props.smoothing}
                onChange={(e) => props.onSmoothing(Number(e.target.value))}
                aria-label="Smoothing"
                className="w-24 accent-[var(--primary)]"
              />
              <span className="w-8 tabular-nums" data-testid="smoothing-value">
                {props.smoothing.toFixed(2)}
              </span>
            </label>
            {hasServer() && (
              <LinkButton href={metricCsvHref(runId, active)} download variant="outline" size="sm" className="h-7" title="Every sample of this metric as CSV">
                <Download className="size-3.5" aria-hidden />
                Download CSV
              </LinkButton>
            )}
          </div>
        </CardHeader>
        <CardContent>
          <MetricChart
            key={active}
            runId={runId}
            metric={active}
            running={running}
            smoothing={props.smoothing}
            xMode={props.xMode}
            yScale={props.yScale}
            continuations={props.continuations}
          />
        </CardContent>
      </Card>
    </div>
  );
}

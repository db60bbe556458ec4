import { useMemo } from "react";
import { indexingProgress, useMetricNames } from "../../api/queries";
import type { Continuation } from "../../api/types";
import { XModeToggle, YScaleToggle } from "../../components/ChartToggles";
import { IndexingProgress } from "../../components/IndexingProgress";
import { Card, CardContent } from "../../components/ui/Card";
import { SearchInput } from "../../components/ui/SearchInput";
import { Skeleton } from "../../components/ui/Skeleton";
import { useDebounced } from "../../hooks/useDebounced";
import { usePinnedMetrics } from "../../hooks/usePinnedMetrics";
import { metricSections } from "../../lib/metricSections";
import { MetricCard, type ChartView } from "./MetricCard";
import { MetricSection } from "./MetricSection";

/**
 * The run's metrics in sections by name prefix, pinned ones first, narrowed by a search; each
 * with its chart, all drawn with the page's shared settings.
 */
export function MetricExplorer(props: {
  runId: string;
  project: string;
  running: boolean;
  continuations: Continuation[];
  search: string;
  onSearch: (s: string) => void;
  view: ChartView;
  onView: (v: ChartView) => void;
}) {
  const { runId, running } = props;
  const names = useMetricNames(runId, running ? 2000 : false);
  const { pins, toggle } = usePinnedMetrics(props.project);
  const search = useDebounced(props.search, 150);
  const sections = useMemo(() => metricSections(names.data ?? [], search, pins), [names.data, search, pins]);

  const indexing = indexingProgress(names);
  if (indexing)
    return (
      <Card>
        <IndexingProgress progress={indexing} className="h-72" />
      </Card>
    );
  if (names.isPending)
    return (
      <div className="space-y-3">
        <Skeleton className="h-9 w-64" />
        <Skeleton className="h-72" />
      </div>
    );
  if ((names.data ?? []).length === 0)
    return (
      <Card>
        <CardContent className="py-12 text-center text-muted-foreground sm:pt-12">No metrics logged yet</CardContent>
      </Card>
    );

  return (
    <div className="space-y-4">
      <ChartSettings {...props} />
      {sections.length === 0 && <p className="py-12 text-center text-muted-foreground">No metric matches “{search.trim()}”</p>}
      {sections.map((s) => (
        <MetricSection
          key={s.key}
          section={s}
          chart={(m) => (
            <MetricCard
              key={m}
              runId={runId}
              metric={m}
              running={running}
              continuations={props.continuations}
              view={props.view}
              pinned={pins.includes(m)}
              onPin={() => toggle(m)}
            />
          )}
        />
      ))}
    </div>
  );
}

/** The metric search and the settings of every chart: axes, scale, smoothing; "Live" while the run runs. */
function ChartSettings({
  running,
  search,
  onSearch,
  view,
  onView,
}: {
  running: boolean;
  search: string;
  onSearch: (s: string) => void;
  view: ChartView;
  onView: (v: ChartView) => void;
}) {
  return (
    <div className="z-10 -mx-1 flex sm:sticky sm:top-12 flex-wrap items-center gap-x-4 gap-y-2 bg-background/95 px-1 py-2 backdrop-blur">
      <SearchInput value={search} onChange={onSearch} label="Search metrics" className="w-full sm:w-72" />
      <XModeToggle value={view.xMode} onChange={(xMode) => onView({ ...view, xMode })} />
      <YScaleToggle value={view.yScale} onChange={(yScale) => onView({ ...view, yScale })} />
      <label className="flex items-center gap-2 text-xs">
        <span className="text-muted-foreground">Smoothing</span>
        <input
          type="range"
          min={0}
          max={0.99}
          step={0.01}
          value={view.smoothing}
          onChange={(e) => onView({ ...view, smoothing: Number(e.target.value) })}
          aria-label="Smoothing"
          className="w-24 accent-[var(--primary)]"
        />
        <span className="w-8 tabular-nums" data-testid="smoothing-value">
          {view.smoothing.toFixed(2)}
        </span>
      </label>
      {running && (
        <span className="inline-flex items-center gap-1.5 text-xs text-success">
          <span className="size-2 animate-pulse rounded-full bg-success" />
          Live
        </span>
      )}
    </div>
  );
}

import { useMemo } from "react";
import { indexingProgress, useMetricNames } from "../../api/queries";
import type { Continuation } from "../../api/types";
import { ChartToggles } from "../../components/ChartToggles";
import { IndexingProgress } from "../../components/IndexingProgress";
import { Card, CardContent } from "../../components/ui/Card";
import { SearchInput } from "../../components/ui/SearchInput";
import { Skeleton } from "../../components/ui/Skeleton";
import type { ChartSettingsState } from "../../hooks/useChartSettings";
import { useDebounced } from "../../hooks/useDebounced";
import { usePinnedMetrics } from "../../hooks/usePinnedMetrics";
import { metricSections } from "../../lib/metricSections";
import { MetricCard } from "./MetricCard";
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
  chartSettings: ChartSettingsState;
}) {
  const { runId, running } = props;
  const names = useMetricNames(runId, running);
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
      <SettingsBar {...props} />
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
              settings={props.chartSettings.settings}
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
function SettingsBar({
  running,
  search,
  onSearch,
  chartSettings,
}: {
  running: boolean;
  search: string;
  onSearch: (s: string) => void;
  chartSettings: ChartSettingsState;
}) {
  return (
    <div className="z-10 -mx-1 flex sm:sticky sm:top-12 flex-wrap items-center gap-x-4 gap-y-2 bg-background/95 px-1 py-2 backdrop-blur">
      <SearchInput value={search} onChange={onSearch} label="Search metrics" className="w-full sm:w-72" />
      <ChartToggles state={chartSettings} smoothing />
      {running && (
        <span className="inline-flex items-center gap-1.5 text-xs text-success">
          <span className="size-2 animate-pulse rounded-full bg-success" />
          Live
        </span>
      )}
    </div>
  );
}

import { useMemo, useState } from "react";
import { SearchInput } from "../ui/SearchInput";
import { plural } from "../../lib/format";
import { matchesSearch, metricSections, sectionTitle } from "../../lib/metricSections";

/**
 * The metric a chart shows, chosen from a list grouped by name prefix and narrowed by a search;
 * made for runs of thousands of metrics. The chosen metric stays listed whatever the search.
 */
export function MetricPicker({ metrics, metric, onMetric }: { metrics: string[]; metric: string; onMetric: (m: string) => void }) {
  const [search, setSearch] = useState("");
  const sections = useMemo(() => metricSections(metrics, search, []), [metrics, search]);
  const shown = sections.reduce((n, s) => n + s.metrics.length, 0);
  return (
    <div className="flex flex-wrap items-center gap-2" data-testid="metric-picker">
      <SearchInput value={search} onChange={setSearch} label="Search metrics" className="w-full sm:w-56" />
      <select
        value={metric}
        onChange={(e) => onMetric(e.target.value)}
        aria-label="Metric"
        className="h-8 min-w-0 flex-1 rounded-md border bg-card px-2 text-sm outline-none focus-visible:ring-2 focus-visible:ring-primary sm:max-w-md"
      >
        {!matchesSearch(metric, search) && <option value={metric}>{metric}</option>}
        {sections.map((s) => (
          <optgroup key={s.key} label={sectionTitle(s.key)}>
            {s.metrics.map((m) => (
              <option key={m} value={m}>
                {m}
              </option>
            ))}
          </optgroup>
        ))}
      </select>
      <span className="text-xs text-muted-foreground tabular-nums">
        {shown === metrics.length ? plural(metrics.length, "metric") : `${shown} of ${plural(metrics.length, "metric")}`}
      </span>
    </div>
  );
}

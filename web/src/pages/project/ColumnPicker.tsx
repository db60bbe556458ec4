import { useState, type ReactNode } from "react";
import { Columns3 } from "lucide-react";
import { useProjectKeys, type Origin } from "../../api/queries";
import { Popover } from "../../components/ui/Popover";
import { SearchInput } from "../../components/ui/SearchInput";
import { Skeleton } from "../../components/ui/Skeleton";
import { cn } from "../../components/ui/cn";
import { matchesSearch } from "../../lib/metricSections";
import { AGGREGATES, configColumn, metricColumn } from "../../lib/runColumns";

// Wide projects log thousands of metrics: the list draws this many matches and asks for a narrower search.
const MOST_SHOWN = 200;

/** The Columns button: adds and removes metric (latest, min, max) and config columns. */
export function ColumnPicker({
  slug,
  origin,
  columns,
  onChange,
}: {
  slug: string;
  origin: Origin;
  columns: string[];
  onChange: (cols: string[]) => void;
}) {
  const toggle = (expr: string) => onChange(columns.includes(expr) ? columns.filter((c) => c !== expr) : [...columns, expr]);
  return (
    <Popover
      label={
        <>
          <Columns3 className="size-4" aria-hidden />
          Columns{columns.length > 0 && ` (${columns.length})`}
        </>
      }
    >
      <PickerBody slug={slug} origin={origin} chosen={columns} onToggle={toggle} />
    </Popover>
  );
}

function PickerBody({
  slug,
  origin,
  chosen,
  onToggle,
}: {
  slug: string;
  origin: Origin;
  chosen: string[];
  onToggle: (expr: string) => void;
}) {
  const keys = useProjectKeys(slug, origin, true);
  const [find, setFind] = useState("");
  if (keys.isPending) return <Skeleton className="h-40" />;
  const match = (s: string) => matchesSearch(s, find);
  const metrics = (keys.data?.metrics ?? []).filter(match);
  const config = (keys.data?.config ?? []).filter(match);
  return (
    <div className="space-y-2 text-sm" data-testid="column-picker">
      <SearchInput value={find} onChange={setFind} label="Find a metric or config key" />
      <div className="max-h-80 space-y-3 overflow-y-auto">
        <Section title="Metrics" count={metrics.length}>
          {metrics.slice(0, MOST_SHOWN).map((m) => (
            <div key={m} className="flex items-center justify-between gap-2 py-0.5">
              <span className="min-w-0 truncate" title={m}>
                {m}
              </span>
              <div className="flex shrink-0 gap-1">
                {AGGREGATES.map((agg) => {
                  const expr = metricColumn(m, agg);
                  const on = chosen.includes(expr);
                  return (
                    <button
                      key={agg}
                      type="button"
                      aria-pressed={on}
                      aria-label={`${m} ${agg}`}
                      onClick={() => onToggle(expr)}
                      className={cn(
                        "cursor-pointer rounded border px-1.5 py-0.5 text-xs",
                        on ? "border-primary bg-primary text-primary-foreground" : "text-muted-foreground hover:text-foreground",
                      )}
                    >
                      {agg}
                    </button>
                  );
                })}
              </div>
            </div>
          ))}
        </Section>
        <Section title="Config" count={config.length}>
          {config.slice(0, MOST_SHOWN).map((k) => (
            <label key={k} className="flex cursor-pointer items-center gap-2 py-0.5">
              <input
                type="checkbox"
                checked={chosen.includes(configColumn(k))}
                onChange={() => onToggle(configColumn(k))}
                className="size-4 accent-[var(--primary)]"
              />
              <span className="min-w-0 truncate font-mono text-xs" title={k}>
                {k}
              </span>
            </label>
          ))}
        </Section>
      </div>
    </div>
  );
}

/** A list of `count` matches, of which the first MOST_SHOWN are the children. */
function Section({ title, count, children }: { title: string; count: number; children: ReactNode }) {
  return (
    <section>
      <h4 className="mb-1 text-xs font-semibold tracking-wide text-muted-foreground uppercase">{title}</h4>
      {count === 0 ? <p className="text-xs text-muted-foreground">None</p> : children}
      {count > MOST_SHOWN && <p className="pt-1 text-xs text-muted-foreground">{count - MOST_SHOWN} more: narrow the search</p>}
    </section>
  );
}

import type { ReactNode } from "react";
import { ArrowDown, ArrowUp } from "lucide-react";
import type { Run } from "../../api/types";
import { runDurationText, TagBadges } from "../../components/RunsCells";
import { RunStatusBadge } from "../../components/StatusBadge";
import { Table, Td, Th, Tr } from "../../components/ui/Table";
import { cn } from "../../components/ui/cn";
import { runHref } from "../../lib/address";
import { RelativeTime } from "../../components/RelativeTime";
import { BUILT_IN_SORT, columnText, type Sort } from "../../lib/runColumns";
import { pagePicked, type Picked } from "../../lib/selection";

const checkbox = "size-4 cursor-pointer accent-[var(--primary)]";

/** A header that sorts by its column: a click sorts ascending, the next one descending. */
function SortTh({
  label,
  sortKey,
  sort,
  onSort,
  className,
}: {
  label: ReactNode;
  sortKey: string;
  sort: Sort | null;
  onSort: (key: string) => void;
  className?: string;
}) {
  const on = sort?.key === sortKey;
  const Arrow = sort?.desc ? ArrowDown : ArrowUp;
  return (
    <Th aria-sort={on ? (sort.desc ? "descending" : "ascending") : undefined} data-sort-key={sortKey} className={className}>
      <button
        type="button"
        onClick={() => onSort(sortKey)}
        className={cn("inline-flex cursor-pointer items-center gap-1 hover:text-foreground", on && "text-foreground")}
      >
        {label}
        {on && <Arrow className="size-3.5" aria-hidden />}
      </button>
    </Th>
  );
}

/**
 * The runs with their chosen columns, which scroll sideways when they do not fit. `narrow` (beside a
 * comparison, on a wide screen) hides the built-in tags, start and duration; on a narrower screen the
 * comparison sits below and every column stays.
 */
export function RunsTable({
  runs,
  columns,
  sort,
  onSort,
  selected,
  onToggle,
  onTogglePage,
  narrow,
}: {
  runs: Run[];
  columns: string[];
  sort: Sort | null;
  onSort: (key: string) => void;
  selected: Picked<Run>;
  onToggle: (run: Run) => void;
  onTogglePage: () => void;
  narrow: boolean;
}) {
  // The built-in columns beside a comparison: there only on screens where it sits below the table.
  const builtIn = narrow ? "lg:hidden" : undefined;
  const pageSelected = pagePicked(runs, selected);
  const sortTh = (label: ReactNode, key: string, className?: string) => (
    <SortTh key={key} label={label} sortKey={key} sort={sort} onSort={onSort} className={className} />
  );
  return (
    <Table data-testid="runs-table">
      <thead>
        <Tr>
          <Th className="w-10">
            <input type="checkbox" aria-label="Select all runs" checked={pageSelected} onChange={onTogglePage} className={checkbox} />
          </Th>
          {sortTh("Name", BUILT_IN_SORT.Name)}
          {sortTh("Status", BUILT_IN_SORT.Status)}
          <Th className={builtIn}>Tags</Th>
          {sortTh("Started", BUILT_IN_SORT.Started, builtIn)}
          {sortTh("Duration", BUILT_IN_SORT.Duration, builtIn)}
          {columns.map((c) => sortTh(<span className="font-mono text-xs">{c}</span>, c))}
        </Tr>
      </thead>
      <tbody>
        {runs.length === 0 && (
          <Tr>
            <Td colSpan={6 + columns.length} className="py-8 text-center text-muted-foreground">
              No runs match
            </Td>
          </Tr>
        )}
        {runs.map((r) => {
          const on = selected.has(r.id);
          return (
            <Tr key={r.id} data-run-id={r.id} className={cn(on && "bg-muted/70")}>
              <Td>
                <input type="checkbox" aria-label={`Select ${r.name || r.id}`} checked={on} onChange={() => onToggle(r)} className={checkbox} />
              </Td>
              <Td className="max-w-72 min-w-32">
                <a href={runHref(r.id)} className="font-medium break-words hover:underline">
                  {r.name || r.id}
                </a>
                {!narrow && r.git_info?.branch && <span className="ml-2 text-xs text-muted-foreground">{r.git_info.branch}</span>}
              </Td>
              <Td>
                <RunStatusBadge status={r.status} />
              </Td>
              <Td className={builtIn}>
                <TagBadges tags={r.tags} />
              </Td>
              <Td className={cn("whitespace-nowrap text-muted-foreground", builtIn)}>
                <RelativeTime at={r.started_at} />
              </Td>
              <Td className={cn("whitespace-nowrap text-muted-foreground", builtIn)}>{runDurationText(r)}</Td>
              {columns.map((c) => (
                <Td key={c} className="font-mono text-xs whitespace-nowrap tabular-nums" data-column={c}>
                  {columnText(c, r.columns?.[c])}
                </Td>
              ))}
            </Tr>
          );
        })}
      </tbody>
    </Table>
  );
}

import { useRef, useState } from "react";
import { Link, useSearchParams } from "react-router";
import { GitCompare } from "lucide-react";
import { ApiError } from "../../api/client";
import { useRunSearch, type Origin } from "../../api/queries";
import type { RunPage } from "../../api/types";
import { Pager } from "../../components/Pager";
import { Button, buttonClass } from "../../components/ui/Button";
import { Card } from "../../components/ui/Card";
import { Skeleton } from "../../components/ui/Skeleton";
import { compareHref } from "../../lib/address";
import { nextSort, sortText } from "../../lib/runColumns";
import { readRunsView, writeRunsView, type RunsView } from "../../lib/runsView";
import { ColumnPicker } from "./ColumnPicker";
import { RunFilter } from "./RunFilter";
import { RunsTable } from "./RunsTable";

const PAGE_SIZE = 50;

/** The runs tab: filter, columns, sorting and pages kept in the address; selected runs can be compared. */
export function RunsSection({ slug, origin }: { slug: string; origin: Origin }) {
  const [params, setParams] = useSearchParams();
  const view = readRunsView(params);
  const setView = (change: Partial<RunsView>, replace = false) =>
    setParams((p) => writeRunsView(p, { page: 0, ...change }), { replace });

  const search = useRunSearch(slug, origin, {
    filter: view.q,
    sort: sortText(view.sort),
    columns: view.cols,
    offset: view.page * PAGE_SIZE,
    limit: PAGE_SIZE,
  });
  // A refused filter keeps the last runs shown under its message.
  const lastGood = useRef<RunPage | undefined>(undefined);
  if (search.data) lastGood.current = search.data;
  const shown = search.data ?? lastGood.current;
  const error = search.error instanceof ApiError && search.error.status === 400 ? search.error.message : null;

  const [selected, setSelected] = useState<Set<string>>(() => new Set());
  const toggle = (id: string) =>
    setSelected((prev) => {
      const next = new Set(prev);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  const togglePage = () => {
    const ids = shown?.runs.map((r) => r.id) ?? [];
    const all = ids.length > 0 && ids.every((id) => selected.has(id));
    setSelected((prev) => {
      const next = new Set(prev);
      for (const id of ids) if (all) next.delete(id);
      else next.add(id);
      return next;
    });
  };

  return (
    <div className="space-y-3">
      <div className="flex items-start gap-2">
        <RunFilter value={view.q} onChange={(q) => setView({ q }, true)} error={error} matching={error ? null : (search.data?.total ?? null)} />
        <ColumnPicker slug={slug} origin={origin} columns={view.cols} onChange={(cols) => setView({ cols, page: view.page })} />
      </div>
      {selected.size > 0 && (
        <div className="flex items-center gap-3 text-sm">
          <span data-testid="selected-count">{selected.size} selected</span>
          {selected.size >= 2 ? (
            <Link to={compareHref(slug, [...selected])} className={buttonClass("default", "sm")}>
              <GitCompare className="size-4" aria-hidden />
              Compare
            </Link>
          ) : (
            <span className="text-muted-foreground">Select at least 2 runs to compare</span>
          )}
          <Button variant="ghost" size="sm" onClick={() => setSelected(new Set())}>
            Clear
          </Button>
        </div>
      )}
      {shown === undefined ? (
        <div className="space-y-2">
          {[0, 1, 2, 3].map((i) => (
            <Skeleton key={i} className="h-12" />
          ))}
        </div>
      ) : (
        <Card className={error ? "opacity-60" : undefined}>
          <RunsTable
            runs={shown.runs}
            columns={view.cols}
            sort={view.sort}
            onSort={(key) => setView({ sort: nextSort(view.sort, key) })}
            selected={selected}
            onToggle={toggle}
            onTogglePage={togglePage}
          />
          <Pager page={view.page} total={shown.total} size={PAGE_SIZE} onPage={(page) => setView({ page })} />
        </Card>
      )}
    </div>
  );
}

import { useRef, useState } from "react";
import { Link, useSearchParams } from "react-router";
import { GitCompare, SlidersHorizontal } from "lucide-react";
import { ApiError } from "../../api/client";
import { useRunSearch, waitingOnIndex, type Origin } from "../../api/queries";
import type { Run, RunPage } from "../../api/types";
import { IndexingProgress } from "../../components/IndexingProgress";
import { Pager } from "../../components/Pager";
import { Button, buttonClass } from "../../components/ui/Button";
import { Card } from "../../components/ui/Card";
import { Skeleton } from "../../components/ui/Skeleton";
import { cn } from "../../components/ui/cn";
import { useBrushedFilter } from "../../hooks/useBrushedFilter";
import { useChartSettings } from "../../hooks/useChartSettings";
import { compareHref } from "../../lib/address";
import { configOperand } from "../../lib/filterText";
import { varyingKeys } from "../../lib/parallel";
import { nextSort, runKeys, sortText } from "../../lib/runColumns";
import { readRunsView, writeRunsView, type RunsView } from "../../lib/runsView";
import { MAX_COMPARED, pickedInOrder, togglePage, toggleRun, type Picked } from "../../lib/selection";
import { ColumnPicker } from "./ColumnPicker";
import { ProjectParameters } from "./ProjectParameters";
import { DownloadRunsCsv } from "./DownloadRunsCsv";
import { RunComparison } from "./RunComparison";
import { RunFilter } from "./RunFilter";
import { RunsTable } from "./RunsTable";

const PAGE_SIZE = 50;

/**
 * The runs tab: filter, columns, sorting and pages kept in the address. Selected runs (kept across
 * pages) are compared beside the narrowed table, or on the compare page.
 */
export function RunsSection({ slug, origin }: { slug: string; origin: Origin }) {
  const [params, setParams] = useSearchParams();
  const view = readRunsView(params);
  const setView = (change: Partial<RunsView>, replace = false) =>
    setParams((p) => writeRunsView(p, { page: 0, ...change }), { replace });

  const filter = useBrushedFilter(view.q, (q) => setView({ q }, true));
  const [parameters, setParameters] = useState(false);
  const local = origin.source !== "remote";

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
  // A search by metrics waits while the server indexes runs it reads; an earlier page stays meanwhile.
  const indexing = waitingOnIndex(search);
  const error = search.error instanceof ApiError && search.error.status === 400 ? search.error.message : null;

  const [selected, setSelected] = useState<Picked<Run>>(() => new Map());
  // The compared metric (null: the first one) and the chart settings stay while runs are picked and dropped.
  const [metric, setMetric] = useState<string | null>(null);
  const chartSettings = useChartSettings();
  const comparing = selected.size > 0;
  const comparedRuns = pickedInOrder(shown?.runs ?? [], selected).slice(0, MAX_COMPARED);
  const compared = comparedRuns.map((r) => ({ id: r.id, name: r.name || r.id }));
  const groupChoices = [
    ...varyingKeys(runKeys(comparedRuns).config, comparedRuns.map((r) => r.config), Infinity).flatMap((k) => configOperand(k) ?? []),
    "tag",
    "status",
  ];
  const clear = () => {
    setSelected(new Map());
    setMetric(null);
  };

  return (
    <div className="space-y-3">
      <div className="flex flex-wrap items-start gap-2">
        <RunFilter value={view.q} onChange={(q) => setView({ q }, true)} error={error} matching={error ? null : (search.data?.total ?? null)} />
        <ColumnPicker slug={slug} origin={origin} columns={view.cols} onChange={(cols) => setView({ cols, page: view.page })} />
        <DownloadRunsCsv slug={slug} origin={origin} search={{ filter: view.q, sort: sortText(view.sort), columns: view.cols }} />
        {local && (
          <Button variant="outline" size="sm" className="h-9" aria-pressed={parameters} onClick={() => setParameters((v) => !v)}>
            <SlidersHorizontal className="size-4" aria-hidden />
            Parameters
          </Button>
        )}
      </div>
      {local && parameters && <ProjectParameters slug={slug} filter={filter.base} brushes={filter.brushes} onBrushes={filter.setBrushes} />}
      {indexing && <IndexingProgress progress={indexing} className="h-16 rounded-lg border bg-card" />}
      {shown === undefined && !indexing && (
        <div className="space-y-2">
          {[0, 1, 2, 3].map((i) => (
            <Skeleton key={i} className="h-12" />
          ))}
        </div>
      )}
      {shown !== undefined && (
        <div className={cn("flex flex-col gap-4", comparing && "lg:flex-row lg:items-start")}>
          <div className={cn("min-w-0", comparing && "lg:w-1/4 lg:min-w-[280px] lg:shrink-0")}>
            {comparing && <SelectionBar slug={slug} runIds={compared.map((r) => r.id)} count={selected.size} onClear={clear} />}
            <Card className={error ? "opacity-60" : undefined}>
              <RunsTable
                runs={shown.runs}
                columns={view.cols}
                sort={view.sort}
                onSort={(key) => setView({ sort: nextSort(view.sort, key) })}
                selected={selected}
                onToggle={(run) => setSelected((prev) => toggleRun(run, prev))}
                onTogglePage={() => setSelected((prev) => togglePage(shown.runs, prev))}
                narrow={comparing}
              />
              <Pager page={view.page} total={shown.total} size={PAGE_SIZE} onPage={(page) => setView({ page })} />
            </Card>
          </div>
          {comparing && (
            <RunComparison
              project={slug}
              runs={compared}
              metric={metric}
              onMetric={setMetric}
              chartSettings={chartSettings}
              groupChoices={groupChoices}
            />
          )}
        </div>
      )}
    </div>
  );
}

/**
 * How many runs are selected, with Compare (two or more) and Clear. Beyond what a comparison holds,
 * it says so and Compare takes the first runs in the table's order.
 */
function SelectionBar({ slug, runIds, count, onClear }: { slug: string; runIds: string[]; count: number; onClear: () => void }) {
  const over = count > runIds.length;
  return (
    <div className="mb-2 space-y-1 text-sm">
      <div className="flex items-center justify-between gap-2">
        <span data-testid="selected-count">{count} selected</span>
        <div className="flex items-center gap-1">
          {count >= 2 && (
            <Link to={compareHref(slug, runIds)} className={buttonClass("default", "sm")}>
              <GitCompare className="size-4" aria-hidden />
              {over ? `Compare first ${runIds.length}` : "Compare"}
            </Link>
          )}
          <Button variant="ghost" size="sm" onClick={onClear}>
            Clear
          </Button>
        </div>
      </div>
      {over && (
        <p className="text-muted-foreground" data-testid="compare-limit">
          A comparison holds at most {runIds.length} runs: it shows the first {runIds.length} in the table&apos;s order.
        </p>
      )}
    </div>
  );
}

import { useState } from "react";
import { useLocation, useSearchParams } from "react-router";
import { Activity, ArrowLeft, ArrowRight, Cloud, Grid3x3, Shuffle, Trophy } from "lucide-react";
import { useMetricNames, useProjectRuns, useProjectSweeps } from "../api/queries";
import type { Run, Sweep } from "../api/types";
import { ComparisonChart } from "../components/charts/ComparisonChart";
import { XModeToggle, YScaleToggle } from "../components/ChartToggles";
import { CodeSample } from "../components/CodeSample";
import { runDurationText, TagBadges } from "../components/RunsCells";
import { RunStatusBadge, SweepStatusBadge } from "../components/StatusBadge";
import { Badge } from "../components/ui/Badge";
import { Button, LinkButton } from "../components/ui/Button";
import { Card, CardContent, CardHeader, CardTitle } from "../components/ui/Card";
import { Skeleton } from "../components/ui/Skeleton";
import { TabList } from "../components/ui/Tabs";
import { Table, Td, Th, Tr } from "../components/ui/Table";
import { cn } from "../components/ui/cn";
import { idFromPath, runHref, sweepHref } from "../lib/address";
import { formatRelativeTime, plural } from "../lib/format";
import type { XMode, YScale } from "../lib/scale";

function sweepSample(slug: string) {
  return `import orvik

sweep_id = orvik.sweep(
    project=${JSON.stringify(slug)},
    method="random",
    metric={"name": "loss", "goal": "minimize"},
    parameters={"lr": {"min": 1e-5, "max": 1e-1}},
)
orvik.agent(sweep_id, train, count=10)`;
}

export function ProjectPage() {
  const slug = idFromPath(useLocation().pathname, "/projects/");
  const [params] = useSearchParams();
  const source = params.get("source") || "local";
  const team = params.get("team") ?? "";
  const cloud = source === "remote";
  const origin = { source, team };

  const runsQuery = useProjectRuns(slug, origin);
  const sweepsQuery = useProjectSweeps(slug, origin);
  const runs = runsQuery.data ?? [];
  const sweeps = sweepsQuery.data ?? [];

  const [tab, setTab] = useState("runs");
  const [selected, setSelected] = useState<Set<string>>(() => new Set());
  const [metric, setMetric] = useState<string | null>(null);
  const [xMode, setXMode] = useState<XMode>("step");
  const [yScale, setYScale] = useState<YScale>("linear");

  const anySelected = selected.size > 0;
  // A selected run that left the list stays selected but drops out of the comparison.
  const compared = runs.filter((r) => selected.has(r.id));
  const allSelected = runs.length > 0 && runs.every((r) => selected.has(r.id));

  const toggle = (id: string) =>
    setSelected((prev) => {
      const next = new Set(prev);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  const toggleAll = () => setSelected(allSelected ? new Set() : new Set(runs.map((r) => r.id)));
  const clear = () => {
    setSelected(new Set());
    setMetric(null);
  };

  return (
    <div className="space-y-6">
      <div className="space-y-3">
        <LinkButton href="/projects" variant="ghost" size="sm" className="-ml-3">
          <ArrowLeft className="size-4" aria-hidden />
          Back
        </LinkButton>
        <div>
          <h1 className="flex flex-wrap items-center gap-2 text-2xl font-bold tracking-tight break-all">
            <Activity className="size-6 shrink-0 text-primary" aria-hidden />
            <span>{slug}</span>
            {cloud && (
              <Badge tone="outline">
                <Cloud className="size-3" aria-hidden />
                Cloud
              </Badge>
            )}
          </h1>
          {runsQuery.isPending ? (
            <Skeleton className="mt-2 h-5 w-32" />
          ) : (
            <p className="mt-1 text-muted-foreground" data-testid="project-counts">
              {plural(runs.length, "run")}
              {sweeps.length > 0 && ` · ${plural(sweeps.length, "sweep")}`}
            </p>
          )}
        </div>
      </div>

      <TabList
        value={tab}
        onChange={setTab}
        items={[
          { value: "runs", label: `Runs ${runsQuery.isSuccess ? `(${runs.length})` : ""}`.trimEnd() },
          { value: "sweeps", label: `Sweeps ${sweepsQuery.isSuccess ? `(${sweeps.length})` : ""}`.trimEnd() },
        ]}
      />

      {tab === "runs" &&
        (runsQuery.isPending ? (
          <div className="space-y-2">
            {[0, 1, 2, 3].map((i) => (
              <Skeleton key={i} className="h-12" />
            ))}
          </div>
        ) : runs.length === 0 ? (
          <Card>
            <CardContent className="py-12 text-center text-muted-foreground sm:pt-12">No runs in this project yet</CardContent>
          </Card>
        ) : (
          <div className={cn("flex flex-col gap-4", anySelected && "lg:flex-row lg:items-start")}>
            <div className={cn("min-w-0", anySelected && "lg:w-1/4 lg:min-w-[280px] lg:shrink-0")}>
              {anySelected && (
                <div className="mb-2 flex items-center justify-between gap-2 text-sm">
                  <span data-testid="selected-count">{selected.size} selected</span>
                  <Button variant="ghost" size="sm" onClick={clear}>
                    Clear
                  </Button>
                </div>
              )}
              <Card>
                <RunsTable
                  runs={runs}
                  selected={selected}
                  allSelected={allSelected}
                  onToggle={toggle}
                  onToggleAll={toggleAll}
                />
              </Card>
            </div>
            {anySelected && (
              <Card className="min-w-0 flex-1">
                <CardHeader className="flex-row flex-wrap items-center justify-between gap-3">
                  <CardTitle>Run Comparison</CardTitle>
                  <div className="flex flex-wrap items-center gap-3">
                    <XModeToggle value={xMode} onChange={setXMode} />
                    <YScaleToggle value={yScale} onChange={setYScale} />
                  </div>
                </CardHeader>
                <CardContent>
                  <Comparison runs={compared} metric={metric} onMetric={setMetric} xMode={xMode} yScale={yScale} />
                </CardContent>
              </Card>
            )}
          </div>
        ))}

      {tab === "sweeps" &&
        (sweepsQuery.isPending ? (
          <div className="space-y-2">
            {[0, 1, 2].map((i) => (
              <Skeleton key={i} className="h-12" />
            ))}
          </div>
        ) : sweeps.length === 0 ? (
          <Card>
            <CardContent className="flex flex-col items-center py-12 text-center sm:pt-12">
              <h2 className="text-lg font-semibold">No sweeps yet</h2>
              <p className="mt-1 text-muted-foreground">Start a hyperparameter sweep with the SDK:</p>
              <CodeSample code={sweepSample(slug)} />
            </CardContent>
          </Card>
        ) : (
          <Card>
            <SweepsTable sweeps={sweeps} cloud={cloud} team={team} slug={slug} />
          </Card>
        ))}
    </div>
  );
}

function RunsTable({
  runs,
  selected,
  allSelected,
  onToggle,
  onToggleAll,
}: {
  runs: Run[];
  selected: Set<string>;
  allSelected: boolean;
  onToggle: (id: string) => void;
  onToggleAll: () => void;
}) {
  const wide = selected.size === 0;
  return (
    <Table data-testid="runs-table">
      <thead>
        <Tr>
          <Th className="w-10">
            <input
              type="checkbox"
              aria-label="Select all runs"
              checked={allSelected}
              onChange={onToggleAll}
              className="size-4 cursor-pointer accent-[var(--primary)]"
            />
          </Th>
          <Th>Name</Th>
          <Th>Status</Th>
          {wide && (
            <>
              <Th>Tags</Th>
              <Th>Started</Th>
              <Th>Duration</Th>
            </>
          )}
        </Tr>
      </thead>
      <tbody>
        {runs.map((r) => {
          const on = selected.has(r.id);
          return (
            <Tr key={r.id} data-run-id={r.id} className={cn(on && "bg-muted/70")}>
              <Td>
                <input
                  type="checkbox"
                  aria-label={`Select ${r.name || r.id}`}
                  checked={on}
                  onChange={() => onToggle(r.id)}
                  className="size-4 cursor-pointer accent-[var(--primary)]"
                />
              </Td>
              <Td className="max-w-72 min-w-32">
                <a href={runHref(r.id)} className="font-medium break-words hover:underline">
                  {r.name || r.id}
                </a>
                {wide && r.git_info?.branch && (
                  <span className="ml-2 text-xs text-muted-foreground">{r.git_info.branch}</span>
                )}
              </Td>
              <Td>
                <RunStatusBadge status={r.status} />
              </Td>
              {wide && (
                <>
                  <Td>
                    <TagBadges tags={r.tags} />
                  </Td>
                  <Td className="whitespace-nowrap text-muted-foreground">
                    {r.started_at ? formatRelativeTime(r.started_at) : "-"}
                  </Td>
                  <Td className="whitespace-nowrap text-muted-foreground">{runDurationText(r)}</Td>
                </>
              )}
            </Tr>
          );
        })}
      </tbody>
    </Table>
  );
}

function Comparison({
  runs,
  metric,
  onMetric,
  xMode,
  yScale,
}: {
  runs: Run[];
  metric: string | null;
  onMetric: (m: string) => void;
  xMode: XMode;
  yScale: YScale;
}) {
  const enough = runs.length >= 2;
  const names = useMetricNames(enough ? runs[0].id : undefined, 5000);
  if (!enough) return <p className="py-12 text-center text-muted-foreground">Select at least 2 runs to compare</p>;
  if (names.isPending) return <Skeleton style={{ height: 400 }} />;
  const list = names.data ?? [];
  if (list.length === 0) return <p className="py-12 text-center text-muted-foreground">No metrics available for comparison</p>;
  const active = metric && list.includes(metric) ? metric : list[0];
  return (
    <div className="space-y-4">
      <TabList value={active} onChange={onMetric} items={list.map((m) => ({ value: m, label: m }))} />
      <ComparisonChart
        runs={runs.map((r) => ({ id: r.id, name: r.name || r.id }))}
        metric={active}
        height={400}
        xMode={xMode}
        yScale={yScale}
      />
      <p className="text-center text-xs text-muted-foreground">Click on a run in the legend to highlight it</p>
    </div>
  );
}

function SweepsTable({ sweeps, cloud, team, slug }: { sweeps: Sweep[]; cloud: boolean; team: string; slug: string }) {
  return (
    <Table data-testid="sweeps-table">
      <thead>
        <Tr>
          <Th>Name</Th>
          <Th>Method</Th>
          <Th>Status</Th>
          <Th>Metric</Th>
          <Th>Runs</Th>
          <Th>Best Value</Th>
          <Th>Started</Th>
          <Th className="w-10" />
        </Tr>
      </thead>
      <tbody>
        {sweeps.map((s) => {
          const href = sweepHref(s.id, cloud, team, slug);
          return (
            <Tr key={s.id}>
              <Td>
                <a href={href} className="font-medium break-words hover:underline">
                  {s.name || s.id}
                </a>
              </Td>
              <Td className="whitespace-nowrap">
                <span className="inline-flex items-center gap-1.5">
                  {s.method === "random" ? (
                    <Shuffle className="size-4 text-muted-foreground" aria-hidden />
                  ) : (
                    <Grid3x3 className="size-4 text-muted-foreground" aria-hidden />
                  )}
                  {s.method}
                </span>
              </Td>
              <Td>
                <SweepStatusBadge status={s.status} />
              </Td>
              <Td className="whitespace-nowrap">
                {s.metric_name} ({s.metric_goal})
              </Td>
              <Td>
                {s.run_count ?? 0}
                {typeof s.max_runs === "number" && `/${s.max_runs}`}
              </Td>
              <Td className="whitespace-nowrap">
                {typeof s.best_value === "number" ? (
                  <span className="inline-flex items-center gap-1.5">
                    <Trophy className="size-4 text-warning" aria-hidden />
                    {s.best_value.toFixed(4)}
                  </span>
                ) : (
                  "-"
                )}
              </Td>
              <Td className="whitespace-nowrap text-muted-foreground">
                {s.started_at ? formatRelativeTime(s.started_at) : "-"}
              </Td>
              <Td>
                <a href={href} aria-label={`Open ${s.name || s.id}`} className="inline-flex text-muted-foreground hover:text-foreground">
                  <ArrowRight className="size-4" aria-hidden />
                </a>
              </Td>
            </Tr>
          );
        })}
      </tbody>
    </Table>
  );
}

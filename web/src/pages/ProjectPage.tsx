import { useState } from "react";
import { useLocation, useSearchParams } from "react-router";
import { Activity, ArrowLeft, Cloud } from "lucide-react";
import { useProjectRunCount, useProjectSweeps } from "../api/queries";
import { CodeSample } from "../components/CodeSample";
import { Badge } from "../components/ui/Badge";
import { LinkButton } from "../components/ui/Button";
import { Card, CardContent } from "../components/ui/Card";
import { Skeleton } from "../components/ui/Skeleton";
import { TabList } from "../components/ui/Tabs";
import { idFromPath, projectsHref } from "../lib/address";
import { formatCount, plural } from "../lib/format";
import { RunsSection } from "./project/RunsSection";
import { SweepsTable } from "./project/SweepsTable";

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

  const countQuery = useProjectRunCount(slug, origin);
  const sweepsQuery = useProjectSweeps(slug, origin);
  const runCount = countQuery.data ?? 0;
  const sweeps = sweepsQuery.data ?? [];
  const [tab, setTab] = useState("runs");

  return (
    <div className="space-y-6">
      <div className="space-y-3">
        <LinkButton href={projectsHref()} variant="ghost" size="sm" className="-ml-3">
          <ArrowLeft className="size-4" aria-hidden />
          Back
        </LinkButton>
        <div>
          <h1 className="flex flex-wrap items-center gap-2 text-2xl font-bold tracking-tight wrap-anywhere">
            <Activity className="size-6 shrink-0 text-primary" aria-hidden />
            <span>{slug}</span>
            {cloud && (
              <Badge tone="outline">
                <Cloud className="size-3" aria-hidden />
                Cloud
              </Badge>
            )}
          </h1>
          {countQuery.isPending ? (
            <Skeleton className="mt-2 h-5 w-32" />
          ) : (
            <p className="mt-1 text-muted-foreground" data-testid="project-counts">
              {plural(runCount, "run")}
              {sweeps.length > 0 && ` · ${plural(sweeps.length, "sweep")}`}
            </p>
          )}
        </div>
      </div>

      <TabList
        value={tab}
        onChange={setTab}
        items={[
          { value: "runs", label: `Runs ${countQuery.isSuccess ? `(${formatCount(runCount)})` : ""}`.trimEnd() },
          { value: "sweeps", label: `Sweeps ${sweepsQuery.isSuccess ? `(${sweeps.length})` : ""}`.trimEnd() },
        ]}
      />

      {tab === "runs" &&
        (!countQuery.isPending && runCount === 0 ? (
          <Card>
            <CardContent className="py-12 text-center text-muted-foreground sm:pt-12">No runs in this project yet</CardContent>
          </Card>
        ) : (
          <RunsSection slug={slug} origin={origin} />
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

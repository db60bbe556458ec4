import { Activity, Folder } from "lucide-react";
import { useProjects } from "../api/queries";
import { CodeSample } from "../components/CodeSample";
import { Badge } from "../components/ui/Badge";
import { Card, CardContent, CardHeader, CardTitle } from "../components/ui/Card";
import { Skeleton } from "../components/ui/Skeleton";
import { projectHref } from "../lib/address";
import { plural } from "../lib/format";
import { RelativeTime } from "../components/RelativeTime";

const SDK_SAMPLE = `import orvik

run = orvik.init(project="my-project")
run.log({"loss": 0.42})
run.finish()`;

export function ProjectsPage() {
  const projects = useProjects();
  const list = projects.data ?? [];

  return (
    <div className="space-y-6">
      <div>
        <h1 className="text-2xl font-bold tracking-tight">Projects</h1>
        <p className="text-muted-foreground">View and monitor your ML experiments</p>
      </div>

      {projects.isPending ? (
        <div className="space-y-4">
          <Skeleton className="h-7 w-48" />
          <div className="grid gap-4 sm:grid-cols-2 lg:grid-cols-3">
            {[0, 1, 2].map((i) => (
              <Skeleton key={i} className="h-28" />
            ))}
          </div>
        </div>
      ) : list.length === 0 ? (
        <Card>
          <CardContent className="flex flex-col items-center py-12 text-center sm:pt-12">
            <Folder className="size-12 text-muted-foreground" aria-hidden />
            <h2 className="mt-4 text-lg font-semibold">No projects yet</h2>
            <p className="mt-1 text-muted-foreground">Start logging metrics from your Python code to see them here.</p>
            <CodeSample code={SDK_SAMPLE} />
          </CardContent>
        </Card>
      ) : (
        <div className="grid gap-4 sm:grid-cols-2 lg:grid-cols-3">
          {list.map((p, i) => (
            <a
              key={`${p.source ?? ""}/${p.team_slug ?? ""}/${p.slug}/${i}`}
              href={projectHref(p.slug, p.source, p.team_slug)}
              data-testid="project-card"
              className="block rounded-lg transition-shadow hover:shadow-md"
            >
              <Card className="h-full hover:border-primary/50">
                <CardHeader>
                  <CardTitle className="flex items-center gap-2 wrap-anywhere">
                    <Activity className="size-4 shrink-0 text-primary" aria-hidden />
                    {p.name || p.slug}
                  </CardTitle>
                </CardHeader>
                <CardContent className="flex flex-wrap items-center gap-2 text-sm text-muted-foreground">
                  <Badge tone="secondary">{plural(typeof p.run_count === "number" ? p.run_count : 0, "run")}</Badge>
                  {p.source === "remote" && <Badge tone="outline">Cloud</Badge>}
                  {p.last_updated && <RelativeTime at={p.last_updated} />}
                </CardContent>
              </Card>
            </a>
          ))}
        </div>
      )}
    </div>
  );
}

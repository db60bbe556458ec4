import type { ReactNode } from "react";
import { GitBranch, Server } from "lucide-react";
import type { Run } from "../../api/types";
import { isObject } from "../../api/guards";
import { Badge } from "../../components/ui/Badge";
import { Card, CardContent, CardHeader, CardTitle } from "../../components/ui/Card";

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex items-start justify-between gap-4 py-1.5 text-sm">
      <span className="text-muted-foreground">{label}</span>
      <span className="min-w-0 text-right break-words">{children}</span>
    </div>
  );
}

const present = (v: unknown) => v !== undefined && v !== null && v !== "" && v !== 0;

/** Any JSON value as text; a record from another server may carry unexpected types. */
const text = (v: unknown) => (typeof v === "object" ? JSON.stringify(v) : String(v));

export function SystemTab({ run }: { run: Run }) {
  const git = isObject(run.git_info) ? run.git_info : null;
  const sys = isObject(run.system_info) ? run.system_info : null;
  const gpus = Array.isArray(sys?.gpu_info) ? sys.gpu_info : [];
  if (!git && !sys) return <p className="py-12 text-center text-muted-foreground">No system information recorded</p>;
  return (
    <div className="grid gap-4 lg:grid-cols-2">
      {git && (
        <Card>
          <CardHeader>
            <CardTitle className="flex items-center gap-2">
              <GitBranch className="size-4" aria-hidden />
              Git Info
            </CardTitle>
          </CardHeader>
          <CardContent>
            {present(git.branch) && <Row label="Branch">{text(git.branch)}</Row>}
            {present(git.commit) && (
              <Row label="Commit">
                <code className="font-mono">{String(git.commit).slice(0, 7)}</code>
              </Row>
            )}
            {"dirty" in git && (
              <Row label="Dirty">
                {git.dirty ? <Badge tone="warning">Yes</Badge> : <Badge tone="success">No</Badge>}
              </Row>
            )}
            {present(git.message) && (
              <div className="mt-2 border-t pt-2 text-sm">
                <span className="text-muted-foreground">Message</span>
                <p className="mt-1 whitespace-pre-wrap">{text(git.message)}</p>
              </div>
            )}
          </CardContent>
        </Card>
      )}
      {sys && (
        <Card>
          <CardHeader>
            <CardTitle className="flex items-center gap-2">
              <Server className="size-4" aria-hidden />
              System Info
            </CardTitle>
          </CardHeader>
          <CardContent>
            {present(sys.hostname) && <Row label="Host">{text(sys.hostname)}</Row>}
            {present(sys.os) && <Row label="OS">{text(sys.os)}</Row>}
            {present(sys.python_version) && <Row label="Python">{text(sys.python_version)}</Row>}
            {present(sys.cpu_count) && <Row label="CPUs">{text(sys.cpu_count)}</Row>}
            {typeof sys.memory_gb === "number" && sys.memory_gb !== 0 && (
              <Row label="Memory">{`${sys.memory_gb.toFixed(1)} GB`}</Row>
            )}
            {gpus.length > 0 && (
              <Row label="GPUs">
                <ul>
                  {gpus.map((g, i) => (
                    <li key={i}>{String(g)}</li>
                  ))}
                </ul>
              </Row>
            )}
          </CardContent>
        </Card>
      )}
    </div>
  );
}

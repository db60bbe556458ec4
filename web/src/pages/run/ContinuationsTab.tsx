import { GitBranch, Minus, Pencil, Plus, Rewind } from "lucide-react";
import type { Continuation } from "../../api/types";
import { isObject } from "../../api/guards";
import { Badge } from "../../components/ui/Badge";
import { Card, CardContent, CardHeader, CardTitle } from "../../components/ui/Card";
import { changeValueText, configChanges, type ConfigChange } from "../../lib/configChanges";
import { RelativeTime } from "../../components/RelativeTime";

export function ContinuationsTab({ continuations }: { continuations: Continuation[] }) {
  if (continuations.length === 0)
    return <p className="py-12 text-center text-muted-foreground">No continuations - this run has not been resumed</p>;
  return (
    <div className="space-y-4">
      {continuations.map((c, i) => {
        const changes = configChanges(
          isObject(c.config_before) ? c.config_before : null,
          isObject(c.config_after) ? c.config_after : null,
        );
        const commit = c.git_info?.commit;
        return (
          <Card key={`${c.id ?? ""}-${i}`} data-testid="continuation">
            <CardHeader className="flex-row flex-wrap items-center justify-between gap-2">
              <CardTitle className="flex items-center gap-2">
                <Rewind className="size-4 text-primary" aria-hidden />
                Continuation {i + 1}
              </CardTitle>
              <span className="text-sm text-muted-foreground">
                Step {c.step ?? 0} • <RelativeTime at={c.timestamp} />
              </span>
            </CardHeader>
            <CardContent className="space-y-3 text-sm">
              {c.note && (
                <p>
                  <span className="font-medium">Note:</span> {c.note}
                </p>
              )}
              {changes.length > 0 ? (
                <div>
                  <p className="mb-2 font-medium">Config Changes</p>
                  <ul className="space-y-1.5">
                    {changes.map((ch) => (
                      <ChangeLine key={ch.key} change={ch} />
                    ))}
                  </ul>
                </div>
              ) : (
                <p className="text-muted-foreground">No config changes</p>
              )}
              {commit && (
                <p className="flex items-center gap-1.5 text-muted-foreground">
                  <GitBranch className="size-4" aria-hidden />
                  {c.git_info?.branch}
                  <code className="font-mono text-xs">{commit.slice(0, 7)}</code>
                </p>
              )}
            </CardContent>
          </Card>
        );
      })}
    </div>
  );
}

function ChangeLine({ change }: { change: ConfigChange }) {
  const { kind, key } = change;
  if (kind === "added")
    return (
      <li className="flex flex-wrap items-center gap-2" data-change="added">
        <Badge tone="success">
          <Plus className="size-3" aria-hidden />
          {key}
        </Badge>
        <span>=</span>
        <code className="font-mono text-xs text-success">{changeValueText(change.after)}</code>
      </li>
    );
  if (kind === "removed")
    return (
      <li className="flex flex-wrap items-center gap-2" data-change="removed">
        <Badge tone="destructive">
          <Minus className="size-3" aria-hidden />
          {key}
        </Badge>
        <code className="font-mono text-xs text-muted-foreground line-through">{changeValueText(change.before)}</code>
      </li>
    );
  return (
    <li className="flex flex-wrap items-center gap-2" data-change="modified">
      <Badge tone="warning">
        <Pencil className="size-3" aria-hidden />
        {key}
      </Badge>
      <code className="font-mono text-xs text-destructive line-through">{changeValueText(change.before)}</code>
      <span>→</span>
      <code className="font-mono text-xs text-success">{changeValueText(change.after)}</code>
    </li>
  );
}

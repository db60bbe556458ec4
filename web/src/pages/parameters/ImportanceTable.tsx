import { ApiError } from "../../api/client";
import { indexingProgress, useImportance, type ImportanceRequest } from "../../api/queries";
import { IndexingProgress } from "../../components/IndexingProgress";
import { Skeleton } from "../../components/ui/Skeleton";
import { Table, Td, Th, Tr } from "../../components/ui/Table";
import type { ImportanceAnswer } from "../../api/types";
import { formatSignificant, plural } from "../../lib/format";

/** The fewest runs the server computes importance over (kMinImportanceRuns). */
const MIN_RUNS = 5;

/**
 * How much each config key mattered for the metric over the selected runs, most important first: the
 * model's importance as a bar, the rank correlation signed (blue rising with the metric, rose falling),
 * and how many runs the numbers come from. Where the server gives no numbers, its reason.
 */
export function ImportanceTable({ request }: { request: ImportanceRequest }) {
  const q = useImportance(request);
  const indexing = indexingProgress(q);
  if (indexing) return <IndexingProgress progress={indexing} className="h-24" />;
  if (q.error instanceof ApiError && q.error.status === 400) return <Note text={q.error.message} />;
  if (q.isPending) return <Skeleton className="h-40" />;
  const a = q.data;
  if (!a) return <Note text="No importance for this metric" />;
  if (a.params.length === 0) return <Note text={shortfallText(a)} />;
  const top = Math.max(...a.params.map((p) => p.importance ?? 0), 1e-12);
  return (
    <div data-testid="importance">
      <p className="mb-2 text-xs text-muted-foreground" data-testid="importance-runs">
        {a.agg} {a.metric} over {plural(a.runs, "run")}
      </p>
      <Table>
        <thead>
          <Tr>
            <Th>Parameter</Th>
            <Th>Importance</Th>
            <Th className="text-right">Correlation</Th>
          </Tr>
        </thead>
        <tbody>
          {a.params.map((p) => (
            <Tr key={p.key} data-testid="importance-row">
              <Td className="max-w-40 font-mono text-xs wrap-anywhere">{p.key}</Td>
              <Td>
                <div className="flex items-center gap-2">
                  <div className="h-2.5 w-24 overflow-hidden rounded-sm bg-muted" aria-hidden>
                    <div className="h-full bg-primary" style={{ width: `${Math.max(0, ((p.importance ?? 0) / top) * 100)}%` }} />
                  </div>
                  <span className="font-mono text-xs tabular-nums">{p.importance === null ? "-" : formatSignificant(p.importance, 3)}</span>
                </div>
              </Td>
              <Td className="text-right">
                <Correlation r={p.correlation} />
              </Td>
            </Tr>
          ))}
        </tbody>
      </Table>
    </div>
  );
}

/** Why there are no numbers: the server's reason in words, else its message, else that no key varies. */
function shortfallText(a: ImportanceAnswer): string {
  if (a.reason === "no_metric") return `No selected run has ${a.metric}`;
  if (a.reason === "too_few_runs") return `Importance needs at least ${MIN_RUNS} runs with ${a.metric}; ${plural(a.runs, "run")} ${a.runs === 1 ? "has" : "have"} it`;
  return a.message ?? `No config key varies over ${plural(a.runs, "run")}`;
}

function Correlation({ r }: { r: number | null }) {
  if (r === null) return <span className="text-muted-foreground">-</span>;
  const tone = r > 0 ? "text-blue-600 dark:text-blue-400" : r < 0 ? "text-rose-600 dark:text-rose-400" : "text-muted-foreground";
  return <span className={`font-mono text-xs tabular-nums ${tone}`}>{`${r > 0 ? "+" : ""}${r.toFixed(2)}`}</span>;
}

function Note({ text }: { text: string }) {
  return (
    <p className="py-8 text-center text-sm text-muted-foreground" data-testid="importance-note">
      {text}
    </p>
  );
}

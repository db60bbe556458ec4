import { FileChartLine } from "lucide-react";
import { reportData } from "../api/embedded";
import { useRuns } from "../api/queries";
import { RunStatusBadge } from "../components/StatusBadge";
import { Table, Td, Th, Tr } from "../components/ui/Table";
import { Card } from "../components/ui/Card";
import { formatDuration, plural } from "../lib/format";
import { Comparison } from "./ComparePage";
import { ReportParameters } from "./report/ReportParameters";
import { SummaryCard } from "./report/SummaryCard";
import { RunView } from "./RunPage";

/**
 * A report written by `ovk report`: one run as its run page shows it, several as the compare page
 * does (with three or more, parallel coordinates and the importance of their config keys); then the
 * runs' metric summaries. Everything comes from the data the page carries.
 */
export function ReportPage() {
  const data = reportData();
  const ids = data?.runs.map((r) => r.id) ?? [];
  const records = useRuns(ids);
  if (!data) return <p className="py-16 text-center text-muted-foreground">This page holds no report data</p>;
  const runs = records.flatMap((r) => (r.data ? [r.data] : []));
  // Reports of three or more runs carry the importance of their config keys for shared metrics.
  const importanceMetrics = Object.keys(data.importance ?? {});
  return (
    <div className="space-y-6">
      <div className="space-y-1">
        <h1 className="flex items-center gap-2 text-2xl font-bold tracking-tight">
          <FileChartLine className="size-6 shrink-0 text-primary" aria-hidden />
          Report · {plural(ids.length, "run")}
        </h1>
        <p className="text-sm text-muted-foreground">Written {new Date(data.generated).toLocaleString()}</p>
      </div>
      {ids.length > 1 && (
        <Card>
          <Table data-testid="report-runs">
            <thead>
              <Tr>
                {["Run", "Project", "Status", "Started", "Duration", "ID"].map((h) => (
                  <Th key={h}>{h}</Th>
                ))}
              </Tr>
            </thead>
            <tbody>
              {runs.map((r) => (
                <Tr key={r.id}>
                  <Td className="font-medium wrap-anywhere">{r.name || r.id}</Td>
                  <Td>{r.project}</Td>
                  <Td>
                    <RunStatusBadge status={r.status} />
                  </Td>
                  <Td className="whitespace-nowrap">{r.started_at ? new Date(r.started_at).toLocaleString() : "-"}</Td>
                  <Td>{typeof r.duration_seconds === "number" ? formatDuration(r.duration_seconds) : "-"}</Td>
                  <Td className="font-mono text-xs">{r.id}</Td>
                </Tr>
              ))}
            </tbody>
          </Table>
        </Card>
      )}
      {ids.length === 1 ? <RunView runId={ids[0]} /> : <Comparison ids={ids} />}
      {importanceMetrics.length > 0 && runs.length === ids.length && <ReportParameters runs={runs} metrics={importanceMetrics} />}
      {runs.map((r) => (
        <SummaryCard key={r.id} run={r} />
      ))}
    </div>
  );
}

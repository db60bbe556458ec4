import type { Run } from "../../api/types";
import { runDurationText } from "../../components/RunsCells";
import { RunStatusBadge } from "../../components/StatusBadge";
import { Badge } from "../../components/ui/Badge";
import { Pager } from "../../components/Pager";
import { Card } from "../../components/ui/Card";
import { Skeleton } from "../../components/ui/Skeleton";
import { Table, Td, Th, Tr } from "../../components/ui/Table";
import { cn } from "../../components/ui/cn";
import { runHref } from "../../lib/address";
import { formatConfigValue } from "../../lib/format";
import { PAGE_SIZE } from "../../lib/sweepRuns";

export function SweepRunsTab({
  runs,
  loading,
  parameters,
  metricName,
  bestRunId,
  page,
  onPage,
}: {
  runs: Run[];
  loading: boolean;
  /** the searched parameters, whose values each run shows */
  parameters: string[];
  metricName: string;
  bestRunId: string | null;
  page: number;
  onPage: (p: number) => void;
}) {
  if (loading)
    return (
      <div className="space-y-2">
        {[0, 1, 2].map((i) => (
          <Skeleton key={i} className="h-12" />
        ))}
      </div>
    );
  const pages = Math.max(1, Math.ceil(runs.length / PAGE_SIZE));
  const current = Math.min(page, pages - 1);
  const shown = runs.slice(current * PAGE_SIZE, (current + 1) * PAGE_SIZE);
  return (
    <Card>
      <Table data-testid="sweep-runs-table">
        <thead>
          <Tr>
            <Th>Name</Th>
            <Th>Status</Th>
            <Th>Parameters</Th>
            <Th>{metricName}</Th>
            <Th>Duration</Th>
          </Tr>
        </thead>
        <tbody>
          {shown.map((r) => {
            const v = r.latest_metrics?.[metricName];
            return (
              <Tr key={r.id} data-best={r.id === bestRunId ? "" : undefined} className={cn(r.id === bestRunId && "bg-warning/10")}>
                <Td className="max-w-72 min-w-32">
                  <a href={runHref(r.id)} className="font-medium break-words hover:underline">
                    {r.name || r.id}
                  </a>
                </Td>
                <Td>
                  <RunStatusBadge status={r.status} />
                </Td>
                <Td>
                  <div className="flex flex-wrap gap-1">
                    {parameters
                      .filter((k) => Object.hasOwn(r.config ?? {}, k))
                      .map((k) => (
                        <Badge key={k} tone="outline" className="font-mono">
                          {k}={formatConfigValue(r.config?.[k], 3)}
                        </Badge>
                      ))}
                  </div>
                </Td>
                <Td className="font-mono tabular-nums">{typeof v === "number" ? v.toFixed(4) : "-"}</Td>
                <Td className="whitespace-nowrap text-muted-foreground">{runDurationText(r)}</Td>
              </Tr>
            );
          })}
        </tbody>
      </Table>
      <Pager page={current} total={runs.length} size={PAGE_SIZE} onPage={onPage} />
    </Card>
  );
}

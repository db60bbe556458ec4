import { ArrowRight, Grid3x3, Shuffle, Trophy } from "lucide-react";
import type { Sweep } from "../../api/types";
import { SweepStatusBadge } from "../../components/StatusBadge";
import { Table, Td, Th, Tr } from "../../components/ui/Table";
import { sweepHref } from "../../lib/address";
import { RelativeTime } from "../../components/RelativeTime";

export function SweepsTable({ sweeps, cloud, team, slug }: { sweeps: Sweep[]; cloud: boolean; team: string; slug: string }) {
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
              <Td className="max-w-72 min-w-32">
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
                <RelativeTime at={s.started_at} />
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

import { useMetricsSummary } from "../../api/queries";
import type { Run } from "../../api/types";
import { Card, CardContent, CardHeader, CardTitle } from "../../components/ui/Card";
import { Table, Td, Th, Tr } from "../../components/ui/Table";
import { formatCompact, formatMetricValue } from "../../lib/format";

/** A run's metrics summary: per metric its samples, steps, last, lowest, highest and mean value. */
export function SummaryCard({ run }: { run: Run }) {
  const summary = useMetricsSummary(run.id, run.status === "running");
  const metrics = summary.data ?? [];
  return (
    <Card>
      <CardHeader>
        <CardTitle className="wrap-anywhere">Metric summary · {run.name || run.id}</CardTitle>
      </CardHeader>
      <CardContent>
        {metrics.length === 0 ? (
          <p className="text-muted-foreground">No metrics logged</p>
        ) : (
          <Table data-testid="metric-summary">
            <thead>
              <Tr>
                {["Metric", "Samples", "Steps", "Last", "Min", "Max", "Mean"].map((h) => (
                  <Th key={h}>{h}</Th>
                ))}
              </Tr>
            </thead>
            <tbody>
              {metrics.map((m) => (
                <Tr key={m.name} data-metric={m.name}>
                  <Td className="text-xs wrap-anywhere">{m.name}</Td>
                  <Td className="tabular-nums">{formatCompact(m.count)}</Td>
                  <Td className="whitespace-nowrap tabular-nums">
                    {formatCompact(m.first_step)} – {formatCompact(m.last_step)}
                  </Td>
                  {[m.last_value, m.min_value, m.max_value, m.avg_value].map((v, i) => (
                    <Td key={i} className="font-mono text-xs tabular-nums">
                      {formatMetricValue(v)}
                    </Td>
                  ))}
                </Tr>
              ))}
            </tbody>
          </Table>
        )}
      </CardContent>
    </Card>
  );
}

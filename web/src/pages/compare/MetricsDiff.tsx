import type { RunDiff } from "../../api/types";
import type { ComparedRun } from "../../components/charts/comparedSeries";
import { Table, Td, Tr } from "../../components/ui/Table";
import { formatMetricValue } from "../../lib/format";
import { RunsHeaderRow } from "./RunsHeaderRow";


/** Each metric's latest value per run, with its lowest and highest value below. */
export function MetricsDiff({ runs, metrics }: { runs: ComparedRun[]; metrics: RunDiff["metrics"] }) {
  if (metrics.length === 0) return <p className="py-6 text-center text-sm text-muted-foreground">No metrics logged</p>;
  return (
    <Table data-testid="metrics-diff">
      <RunsHeaderRow first="Metric" runs={runs} />
      <tbody>
        {metrics.map((m) => (
          <Tr key={m.name} data-metric={m.name}>
            <Td className="text-xs">{m.name}</Td>
            {runs.map((r, i) => (
              <Td key={r.id} className="tabular-nums">
                <div className="font-mono text-sm">{formatMetricValue(m.latest[i])}</div>
                <div className="font-mono text-[11px] text-muted-foreground" title="min – max">
                  {formatMetricValue(m.min[i])} – {formatMetricValue(m.max[i])}
                </div>
              </Td>
            ))}
          </Tr>
        ))}
      </tbody>
    </Table>
  );
}

import { useState } from "react";
import type { Run } from "../../api/types";
import { Card, CardContent, CardHeader, CardTitle } from "../../components/ui/Card";
import { firstAxes } from "../../lib/parallel";
import { commonestMetric, runKeys } from "../../lib/runColumns";
import { ParameterPanel } from "../parameters/ParameterPanel";

/**
 * A report's runs in parallel coordinates beside the importance of their config keys, for one of the
 * metrics the report carries importance for (their latest values).
 */
export function ReportParameters({ runs, metrics }: { runs: Run[]; metrics: string[] }) {
  const first = commonestMetric(runs);
  const [metric, setMetric] = useState(first !== null && metrics.includes(first) ? first : metrics[0]);
  const keys = runKeys(runs).config;
  const [chosen, setChosen] = useState<string[] | null>(null);
  return (
    <Card data-testid="report-parameters">
      <CardHeader className="flex-row flex-wrap items-center justify-between gap-3">
        <CardTitle>Parameters</CardTitle>
        <select
          value={metric}
          onChange={(e) => setMetric(e.target.value)}
          aria-label="Metric of the parameters"
          className="h-8 min-w-0 rounded-md border bg-card px-2 text-sm outline-none focus-visible:ring-2 focus-visible:ring-primary"
        >
          {metrics.map((m) => (
            <option key={m} value={m}>
              {m}
            </option>
          ))}
        </select>
      </CardHeader>
      <CardContent>
        <ParameterPanel
          project={runs[0]?.project ?? ""}
          runs={runs}
          metric={metric}
          agg="latest"
          keys={keys}
          chosen={chosen ?? firstAxes(keys, runs.map((r) => r.config))}
          onChosen={setChosen}
          importance={{ filter: "" }}
        />
      </CardContent>
    </Card>
  );
}

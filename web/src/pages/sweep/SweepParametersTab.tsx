import type { ParameterSpec, Run, Sweep } from "../../api/types";
import { ScatterChart } from "../../components/charts/ScatterChart";
import { parameterPoints } from "../../lib/sweepRuns";
import { Badge } from "../../components/ui/Badge";
import { Button } from "../../components/ui/Button";
import { Card, CardContent, CardHeader, CardTitle } from "../../components/ui/Card";
import { Table, Td, Th, Tr } from "../../components/ui/Table";
import { SweepParallel } from "./SweepParallel";

function rangeText(p: ParameterSpec): string {
  if (p.type === "categorical") return (Array.isArray(p.values) ? p.values : []).map((v) => (typeof v === "object" ? JSON.stringify(v) : String(v))).join(", ");
  return `[${p.min ?? ""}, ${p.max ?? ""}]`;
}

export function SweepParametersTab({
  sweep,
  runs,
  parameters,
  param,
  onParam,
  cloud,
}: {
  sweep: Sweep;
  runs: Run[];
  parameters: ParameterSpec[];
  param: string | null;
  onParam: (p: string) => void;
  /** A cloud sweep: its runs are not in the local store that groups and ranks them. */
  cloud: boolean;
}) {
  const metric = sweep.metric_name ?? "";
  const points = param ? parameterPoints(runs, param, metric, sweep.best_run_id ?? null) : [];
  return (
    <div className="space-y-4">
      {!cloud && <SweepParallel sweep={sweep} runs={runs} parameters={parameters} />}
      <Card>
        <CardHeader className="gap-3">
          <CardTitle>Parameter vs {metric}</CardTitle>
          <div className="flex flex-wrap gap-2">
            {parameters.map((p) => (
              <Button
                key={p.name}
                size="sm"
                variant={p.name === param ? "default" : "outline"}
                aria-pressed={p.name === param}
                onClick={() => onParam(p.name)}
              >
                {p.name}
              </Button>
            ))}
          </div>
        </CardHeader>
        <CardContent>
          {!param ? (
            <p className="py-12 text-center text-muted-foreground">Select a parameter to visualize</p>
          ) : points.length === 0 ? (
            <p className="py-12 text-center text-muted-foreground">No data available for this parameter</p>
          ) : (
            <ScatterChart points={points} height={400} xScale={parameters.find((p) => p.name === param)?.type === "log_uniform" ? "log" : "linear"} />
          )}
        </CardContent>
      </Card>
      <Card>
        <CardHeader>
          <CardTitle>Search Space</CardTitle>
        </CardHeader>
        <CardContent>
          <Table>
            <thead>
              <Tr>
                <Th>Parameter</Th>
                <Th>Type</Th>
                <Th>Range / Values</Th>
              </Tr>
            </thead>
            <tbody>
              {parameters.map((p) => (
                <Tr key={p.name}>
                  <Td className="font-medium">{p.name}</Td>
                  <Td>
                    <Badge tone="outline">{p.type}</Badge>
                  </Td>
                  <Td className="font-mono text-xs">{rangeText(p)}</Td>
                </Tr>
              ))}
            </tbody>
          </Table>
        </CardContent>
      </Card>
    </div>
  );
}

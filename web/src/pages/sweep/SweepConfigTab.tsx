import type { ReactNode } from "react";
import type { Sweep } from "../../api/types";
import { isObject } from "../../api/guards";
import { Card, CardContent, CardHeader, CardTitle } from "../../components/ui/Card";

const text = (v: unknown) => (v === undefined || v === null ? "" : typeof v === "object" ? JSON.stringify(v) : String(v));

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex justify-between gap-4 py-1.5 text-sm">
      <span className="text-muted-foreground">{label}</span>
      <span className="text-right break-words">{children}</span>
    </div>
  );
}

export function SweepConfigTab({ sweep }: { sweep: Sweep }) {
  const es = isObject(sweep.early_stopping) ? sweep.early_stopping : null;
  const config = isObject(sweep.config) ? sweep.config : null;
  return (
    <div className="grid gap-4 lg:grid-cols-2">
      <Card>
        <CardHeader>
          <CardTitle>Sweep Configuration</CardTitle>
        </CardHeader>
        <CardContent>
          <Row label="Method">{text(sweep.method)}</Row>
          <Row label="Metric">{text(sweep.metric_name)}</Row>
          <Row label="Goal">{text(sweep.metric_goal)}</Row>
          <Row label="Max Runs">{typeof sweep.max_runs === "number" ? sweep.max_runs : "Unlimited"}</Row>
        </CardContent>
      </Card>
      {es && (
        <Card>
          <CardHeader>
            <CardTitle>Early Stopping</CardTitle>
          </CardHeader>
          <CardContent>
            <Row label="Method">{text(es.method)}</Row>
            <Row label="Min Steps">{text(es.min_steps)}</Row>
            <Row label="Warmup Runs">{text(es.warmup)}</Row>
          </CardContent>
        </Card>
      )}
      {config && Object.keys(config).length > 0 && (
        <Card className="lg:col-span-2">
          <CardHeader>
            <CardTitle>Static Config</CardTitle>
          </CardHeader>
          <CardContent>
            <pre className="overflow-x-auto rounded-md bg-muted p-4 font-mono text-xs leading-relaxed">
              {JSON.stringify(config, null, 2)}
            </pre>
          </CardContent>
        </Card>
      )}
    </div>
  );
}

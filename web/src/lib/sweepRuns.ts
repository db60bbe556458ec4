import type { Run } from "../api/types";

export const PAGE_SIZE = 10;

export interface ParameterPoint {
  x: number | string;
  y: number;
  best: boolean;
}

/**
 * Points of the parameter chart: the runs whose config has the parameter and whose latest values
 * hold the metric; x is the parameter's value (a number, else its text), y the latest value.
 */
export function parameterPoints(runs: Run[], param: string, metric: string, bestRunId: string | null): ParameterPoint[] {
  const out: ParameterPoint[] = [];
  for (const r of runs) {
    const config = r.config ?? {};
    const y = r.latest_metrics?.[metric];
    if (!Object.hasOwn(config, param) || typeof y !== "number") continue;
    const v = config[param];
    out.push({ x: typeof v === "number" ? v : typeof v === "string" ? v : JSON.stringify(v), y, best: r.id === bestRunId });
  }
  return out;
}

import { useMemo, useState } from "react";
import type { ImportanceRequest } from "../../api/queries";
import type { Run } from "../../api/types";
import { ParallelCoordinates } from "../../components/charts/ParallelCoordinates";
import { cn } from "../../components/ui/cn";
import { configOperand } from "../../lib/filterText";
import { plural } from "../../lib/format";
import { brushFilter, configValue, makeAxis, passesBrushes, type Brush } from "../../lib/parallel";
import { metricColumn, type Aggregate } from "../../lib/runColumns";
import { ImportanceTable } from "./ImportanceTable";
import { SelectionFilter } from "./SelectionFilter";

export interface ParameterPanelProps {
  project: string;
  /** The runs drawn, each carrying the metric's column (see metricColumn). */
  runs: Run[];
  metric: string;
  agg: Aggregate;
  /** Config keys to choose axes from, and the chosen ones in their order. */
  keys: string[];
  chosen: string[];
  onChosen: (keys: string[]) => void;
  /** A sweep's parameter types by key (`log_uniform`, `categorical`). */
  paramTypes?: Record<string, string>;
  /**
   * Brushes the page keeps, handed new brushes and the expression they make (the project page writes
   * it into its filter box). Without, the panel keeps them and shows their expression for copying.
   */
  brushing?: Brushing;
  /** The runs the importance is computed over: a filter, and ids or a sweep among them. */
  importance: Pick<ImportanceRequest, "filter" | "runs" | "sweep">;
}

export interface Brushing {
  brushes: Record<string, Brush>;
  onBrushes: (brushes: Record<string, Brush>, expression: string) => void;
}

/** The page's brushes, or the panel's own with the expression they make. */
function useBrushing(given: Brushing | undefined): Brushing & { expression: string | null } {
  const [own, setOwn] = useState<{ brushes: Record<string, Brush>; expression: string }>({ brushes: {}, expression: "" });
  if (given) return { ...given, expression: null };
  return { brushes: own.brushes, onBrushes: (brushes, expression) => setOwn({ brushes, expression }), expression: own.expression };
}

/** A run's value of the metric column, its latest value standing in where a run list carried no columns. */
function metricOf(r: Run, metric: string, agg: Aggregate): unknown {
  const column = r.columns?.[metricColumn(metric, agg)];
  return column ?? (agg === "latest" ? r.latest_metrics?.[metric] : undefined);
}

/** Which setting mattered: parallel coordinates over the chosen config keys and the metric, beside the importance table. */
export function ParameterPanel(p: ParameterPanelProps) {
  const { runs, metric, agg, chosen, paramTypes } = p;
  const { brushes, onBrushes, expression } = useBrushing(p.brushing);
  const axes = useMemo(
    () => [
      ...chosen.map((k) => makeAxis(k, configOperand(k), runs.map((r) => configValue(r.config, k)), paramTypes?.[k])),
      // Named with its aggregate always, so that a metric and a config key of one name differ.
      makeAxis(agg === "latest" ? `latest(${metric})` : metricColumn(metric, agg), metricColumn(metric, agg), runs.map((r) => metricOf(r, metric, agg))),
    ],
    [runs, metric, agg, chosen, paramTypes],
  );
  const lines = useMemo(
    () => runs.map((r) => ({ id: r.id, name: r.name || r.id, values: [...chosen.map((k) => configValue(r.config, k)), metricOf(r, metric, agg)] })),
    [runs, metric, agg, chosen],
  );
  const brush = (b: Record<string, Brush>) => onBrushes(b, brushFilter(axes, b));
  const toggle = (k: string) => {
    const next = chosen.includes(k) ? chosen.filter((c) => c !== k) : [...chosen, k];
    p.onChosen(next);
    const operand = configOperand(k);
    if (operand && brushes[operand] && !next.includes(k)) {
      const rest = { ...brushes };
      delete rest[operand];
      onBrushes(rest, brushFilter(axes.filter((a) => a.operand !== operand), rest));
    }
  };

  return (
    <div className="grid gap-4 xl:grid-cols-[minmax(0,2fr)_minmax(0,1fr)]">
      <div className="min-w-0 space-y-3">
        <div className="flex flex-wrap items-center gap-1.5 text-xs" data-testid="axis-keys">
          <span className="text-muted-foreground">Axes:</span>
          {p.keys.map((k) => (
            <button
              key={k}
              type="button"
              aria-pressed={chosen.includes(k)}
              aria-label={`Axis ${k}`}
              onClick={() => toggle(k)}
              className={cn(
                "cursor-pointer rounded-md border px-2 py-0.5 font-mono",
                chosen.includes(k) ? "border-primary bg-primary text-primary-foreground" : "text-muted-foreground hover:text-foreground",
              )}
            >
              {k}
            </button>
          ))}
        </div>
        {runs.length === 0 ? (
          <p className="py-12 text-center text-muted-foreground">No runs to draw</p>
        ) : (
          <ParallelCoordinates axes={axes} lines={lines} brushes={brushes} onBrushes={brush} />
        )}
        {Object.keys(brushes).length > 0 && (
          <p className="text-center text-xs text-muted-foreground" data-testid="brushed-count">
            {lines.filter((l) => passesBrushes(axes, brushes, l.values)).length} of {plural(lines.length, "run")} in the selection · click an
            axis to clear its range
          </p>
        )}
        {expression && <SelectionFilter expression={expression} />}
      </div>
      <div className="min-w-0">
        <h3 className="mb-2 text-sm font-semibold">Parameter importance</h3>
        <ImportanceTable request={{ project: p.project, metric, agg, ...p.importance }} />
      </div>
    </div>
  );
}

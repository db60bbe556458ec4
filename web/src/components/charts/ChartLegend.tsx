import { cn } from "../ui/cn";

export interface LegendItem {
  key: string;
  label: string;
  color: string;
  /** the line's dash, drawn in the swatch; solid when absent */
  dash?: number[];
}

/** The entries under a chart; clicking one highlights its line, clicking it again removes the highlight. */
export function ChartLegend({
  items,
  highlighted,
  onToggle,
}: {
  items: LegendItem[];
  highlighted: string | null;
  onToggle: (key: string) => void;
}) {
  return (
    <div className="mt-2 flex flex-wrap justify-center gap-x-3 gap-y-1" style={{ fontSize: 9 }} data-testid="chart-legend">
      {items.map((it) => (
        <button
          key={it.key}
          type="button"
          aria-pressed={highlighted === it.key}
          onClick={() => onToggle(it.key)}
          className={cn("inline-flex cursor-pointer items-center gap-1", highlighted === it.key && "font-bold underline")}
        >
          <svg className="h-1 w-4" viewBox="0 0 16 4" aria-hidden>
            <line x1="0" y1="2" x2="16" y2="2" stroke={it.color} strokeWidth="2" strokeDasharray={it.dash?.join(" ")} />
          </svg>
          {it.label}
        </button>
      ))}
    </div>
  );
}

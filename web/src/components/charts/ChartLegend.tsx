import { cn } from "../ui/cn";

export interface LegendItem {
  key: string;
  label: string;
  color: string;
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
          <span className="inline-block h-0.5 w-3" style={{ background: it.color }} />
          {it.label}
        </button>
      ))}
    </div>
  );
}

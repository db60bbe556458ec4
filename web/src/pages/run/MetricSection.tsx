import { useRef, useState, type ReactNode } from "react";
import { ChevronRight, Pin } from "lucide-react";
import { cn } from "../../components/ui/cn";
import { useInView } from "../../hooks/useInView";
import { useMediaQuery } from "../../hooks/useMediaQuery";
import { PINNED, sectionTitle, type MetricSection as Section } from "../../lib/metricSections";
import { CARD_HEIGHT } from "./MetricCard";

// A section's cards come in blocks; a block away from the screen is one empty place of its height,
// so that a section of thousands of metrics costs a few hundred elements. Even, to fill two columns.
const BLOCK = 24;
const GAP = 16;

/** A section of metric charts under a heading that folds it away; open at first. */
export function MetricSection({ section, chart }: { section: Section; chart: (metric: string) => ReactNode }) {
  const [open, setOpen] = useState(true);
  return (
    <section className="space-y-3" data-testid="metric-section" data-section={section.key} data-count={section.metrics.length}>
      <h2>
        <button
          type="button"
          aria-expanded={open}
          onClick={() => setOpen((o) => !o)}
          className="flex w-full cursor-pointer items-center gap-2 rounded-md py-1 text-left text-sm font-semibold hover:text-primary"
        >
          <ChevronRight className={cn("size-4 shrink-0 transition-transform", open && "rotate-90")} aria-hidden />
          <span className="flex min-w-0 items-center gap-1.5 wrap-anywhere">
            {section.key === PINNED && <Pin className="size-3.5" aria-hidden />}
            {sectionTitle(section.key)}
          </span>
          <span className="text-xs font-normal text-muted-foreground tabular-nums">{section.metrics.length}</span>
        </button>
      </h2>
      {open && <Blocks metrics={section.metrics} chart={chart} />}
    </section>
  );
}

function Blocks({ metrics, chart }: { metrics: string[]; chart: (metric: string) => ReactNode }) {
  // Tailwind's lg, where a block's grid turns to two columns.
  const columns = useMediaQuery("(min-width: 1024px)") ? 2 : 1;
  const blocks = [];
  for (let i = 0; i < metrics.length; i += BLOCK) blocks.push(metrics.slice(i, i + BLOCK));
  return (
    <div className="space-y-4">
      {blocks.map((b) => (
        <Block key={b[0]} metrics={b} columns={columns} chart={chart} />
      ))}
    </div>
  );
}

/** Up to BLOCK cards in the page's columns while near the screen, else an empty place of their height. */
function Block({ metrics, columns, chart }: { metrics: string[]; columns: number; chart: (metric: string) => ReactNode }) {
  const place = useRef<HTMLDivElement>(null);
  const inView = useInView(place);
  const rows = Math.ceil(metrics.length / columns);
  return (
    <div ref={place} className="grid gap-4 lg:grid-cols-2" style={{ minHeight: rows * (CARD_HEIGHT + GAP) - GAP }}>
      {inView && metrics.map(chart)}
    </div>
  );
}

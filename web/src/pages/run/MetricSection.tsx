import { useState, type ReactNode } from "react";
import { ChevronRight, Pin } from "lucide-react";
import { cn } from "../../components/ui/cn";
import { PINNED, sectionTitle, type MetricSection as Section } from "../../lib/metricSections";

/** A section of metric charts under a heading that folds it away; open at first. */
export function MetricSection({ section, chart }: { section: Section; chart: (metric: string) => ReactNode }) {
  const [open, setOpen] = useState(true);
  return (
    <section className="space-y-3" data-testid="metric-section" data-section={section.key}>
      <h2>
        <button
          type="button"
          aria-expanded={open}
          onClick={() => setOpen((o) => !o)}
          className="flex w-full cursor-pointer items-center gap-2 rounded-md py-1 text-left text-sm font-semibold hover:text-primary"
        >
          <ChevronRight className={cn("size-4 shrink-0 transition-transform", open && "rotate-90")} aria-hidden />
          <span className="flex min-w-0 items-center gap-1.5 break-all">
            {section.key === PINNED && <Pin className="size-3.5" aria-hidden />}
            {sectionTitle(section.key)}
          </span>
          <span className="text-xs font-normal text-muted-foreground tabular-nums">{section.metrics.length}</span>
        </button>
      </h2>
      {open && <div className="grid gap-4 lg:grid-cols-2">{section.metrics.map(chart)}</div>}
    </section>
  );
}

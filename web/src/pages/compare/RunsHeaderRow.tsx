import { paletteColor } from "../../lib/chartData";
import { runHref } from "../../lib/address";
import { Th, Tr } from "../../components/ui/Table";
import type { ComparedRun } from "../../components/charts/comparedSeries";

/** The header row of a table with a column per compared run: each its chart colour and name, linking to its page. */
export function RunsHeaderRow({ first, runs }: { first: string; runs: ComparedRun[] }) {
  return (
    <thead>
      <Tr>
        <Th>{first}</Th>
        {runs.map((run, i) => (
          <Th key={run.id} className="max-w-48">
            <a href={runHref(run.id)} className="inline-flex min-w-0 items-center gap-1.5 hover:underline">
              <span className="size-2 shrink-0 rounded-full" style={{ background: paletteColor(i) }} aria-hidden />
              <span className="truncate">{run.name}</span>
            </a>
          </Th>
        ))}
      </Tr>
    </thead>
  );
}

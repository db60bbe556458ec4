import type { RunDiff } from "../../api/types";
import type { ComparedRun } from "../../components/charts/comparedSeries";
import { Table, Td, Tr } from "../../components/ui/Table";
import { formatConfigValue } from "../../lib/format";
import { RunsHeaderRow } from "./RunsHeaderRow";

/** Config keys side by side: only those whose values differ, or every key with `all`. */
export function ConfigDiff({ runs, config, all }: { runs: ComparedRun[]; config: RunDiff["config"]; all: boolean }) {
  if (config.length === 0)
    return <p className="py-6 text-center text-sm text-muted-foreground">{all ? "No config logged" : "The runs share every config value"}</p>;
  return (
    <Table data-testid="config-diff">
      <RunsHeaderRow first="Key" runs={runs} />
      <tbody>
        {config.map((c) => {
          const same = c.values.every((v) => JSON.stringify(v) === JSON.stringify(c.values[0]));
          return (
            <Tr key={c.key} data-key={c.key}>
              <Td className="font-mono text-xs">{c.key}</Td>
              {c.values.map((v, i) => (
                <Td key={runs[i]?.id ?? i} className={same ? "font-mono text-xs text-muted-foreground" : "font-mono text-xs font-medium"}>
                  {v === null ? "-" : formatConfigValue(v, 6)}
                </Td>
              ))}
            </Tr>
          );
        })}
      </tbody>
    </Table>
  );
}

import { useState } from "react";
import { Download } from "lucide-react";
import { allSearchedRuns, type Origin, type RunQueryText } from "../../api/queries";
import type { Run } from "../../api/types";
import { Button } from "../../components/ui/Button";
import { csvText } from "../../lib/csv";

const RUN_COLUMNS = ["name", "id", "status", "tags", "started", "duration"];

function runRow(r: Run, columns: string[]): unknown[] {
  const tags = Array.isArray(r.tags) && r.tags.length > 0 ? r.tags : null;
  return [r.name, r.id, r.status, tags, r.started_at, r.duration_seconds, ...columns.map((c) => r.columns?.[c])];
}

function saveFile(name: string, text: string) {
  const url = URL.createObjectURL(new Blob([text], { type: "text/csv;charset=utf-8" }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

/**
 * Saves the runs the table's search matches (every page, in its order) as CSV: the table's own
 * columns with raw values (RFC 3339 start, duration in seconds, tags as a JSON list), then its
 * picked metric and config columns.
 */
export function DownloadRunsCsv({ slug, origin, search }: { slug: string; origin: Origin; search: RunQueryText }) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const download = async () => {
    setBusy(true);
    setError(null);
    try {
      const runs = await allSearchedRuns(slug, origin, search);
      saveFile(`${slug}-runs.csv`, csvText([...RUN_COLUMNS, ...search.columns], runs.map((r) => runRow(r, search.columns))));
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Button variant="outline" size="sm" className="h-9 shrink-0" onClick={download} disabled={busy} title={error ?? "The matching runs as CSV"}>
      <Download className="size-4" aria-hidden />
      {error ? "Download failed" : "Download CSV"}
    </Button>
  );
}

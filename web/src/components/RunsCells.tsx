import type { Run } from "../api/types";
import { formatDuration } from "../lib/format";
import { Badge } from "./ui/Badge";

/** The run's duration, "Running..." while it runs without one, else "-". */
export function runDurationText(run: Run): string {
  if (typeof run.duration_seconds === "number") return formatDuration(run.duration_seconds);
  return run.status === "running" ? "Running..." : "-";
}

/** The first three tags as outline badges and a "+N" badge for the rest. */
export function TagBadges({ tags }: { tags?: string[] | null }) {
  const list = Array.isArray(tags) ? tags : [];
  return (
    <div className="flex flex-wrap gap-1">
      {list.slice(0, 3).map((t, i) => (
        <Badge key={`${t}-${i}`} tone="outline">
          {t}
        </Badge>
      ))}
      {list.length > 3 && <Badge tone="secondary">+{list.length - 3}</Badge>}
    </div>
  );
}

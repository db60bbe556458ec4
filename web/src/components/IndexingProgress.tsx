import type { CSSProperties } from "react";
import type { IndexProgress } from "../api/types";
import { formatCompact } from "../lib/format";
import { cn } from "./ui/cn";

/** "Reading 12.3M of 20.0M samples" over a bar of the share read, while the server indexes a run. */
export function IndexingProgress({ progress, className, style }: { progress: IndexProgress; className?: string; style?: CSSProperties }) {
  const { samples_read: read, samples_total: total } = progress;
  const share = total > 0 ? Math.min(1, read / total) : 0;
  return (
    <div className={cn("flex flex-col items-center justify-center gap-2 px-4", className)} style={style} data-testid="indexing-progress">
      <div
        role="progressbar"
        aria-label="Reading samples"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(share * 100)}
        className="h-2 w-full max-w-sm overflow-hidden rounded-full bg-muted"
      >
        <div className="h-full rounded-full bg-primary transition-[width]" style={{ width: `${share * 100}%` }} />
      </div>
      <p className="text-xs text-muted-foreground tabular-nums">
        Reading {formatCompact(read)} of {formatCompact(total)} samples
      </p>
    </div>
  );
}

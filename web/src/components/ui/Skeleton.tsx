import type { CSSProperties } from "react";
import { cn } from "./cn";

/** A placeholder block shown while data loads. */
export function Skeleton({ className, style }: { className?: string; style?: CSSProperties }) {
  return <div data-placeholder="" className={cn("animate-pulse rounded-md bg-muted", className)} style={style} />;
}

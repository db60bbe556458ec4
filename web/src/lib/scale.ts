export type XMode = "step" | "time";
export type YScale = "linear" | "log";

/** Steps a zoomed chart shows, both ends included; null stands for the whole run. */
export type StepRange = { min: number; max: number } | null;

/** Log mode plots positive values as their base-10 logarithm and leaves 0 and negatives unchanged. */
export function toDisplay(v: number, scale: YScale): number {
  return scale === "log" && v > 0 ? Math.log10(v) : v;
}

/** Inverse used by y-axis labels: in log mode a tick t stands for 10^t. */
export function fromDisplay(t: number, scale: YScale): number {
  return scale === "log" ? Math.pow(10, t) : t;
}

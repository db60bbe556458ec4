// Display formats shared by every page and chart of the dashboard.

/** Trims binary floating-point noise (0.30000000000000004) without changing ordinary values. */
function plain(n: number): string {
  if (Number.isInteger(n) || !Number.isFinite(n)) return String(n);
  return String(Number(n.toPrecision(12)));
}

/** 1,234,567 -> "1.2M", 12,345 -> "12.3K", smaller and negative numbers as they are. */
export function formatCompact(n: number): string {
  if (n >= 1_000_000) return `${(n / 1_000_000).toFixed(1)}M`;
  if (n >= 1_000) return `${(n / 1_000).toFixed(1)}K`;
  return plain(n);
}

/** A metric value with a precision that suits its magnitude; "-" for none (JSON carries no infinity or NaN). */
export function formatMetricValue(v: number | null): string {
  if (v === null) return "-";
  const a = Math.abs(v);
  if (a < 0.001) return v.toExponential(2);
  if (a < 1) return v.toFixed(4);
  if (a < 100) return v.toFixed(2);
  return formatCompact(Math.round(v));
}

/** Seconds as "59s", "2m 0s" or "1h 2m", after rounding to whole seconds. */
export function formatDuration(seconds: number): string {
  const t = Math.round(seconds);
  if (t < 60) return `${t}s`;
  if (t < 3600) return `${Math.floor(t / 60)}m ${t % 60}s`;
  return `${Math.floor(t / 3600)}h ${Math.floor((t % 3600) / 60)}m`;
}

/** "just now", "5m ago", "3h ago", "2d ago", else the date in the browser's locale. */
export function formatRelativeTime(instant: string | number | Date, now: number = Date.now()): string {
  const when = instant instanceof Date ? instant : new Date(instant);
  const ms = when.getTime();
  if (Number.isNaN(ms)) return "-";
  const secs = (now - ms) / 1000;
  if (secs < 60) return "just now";
  const mins = Math.floor(secs / 60);
  if (mins < 60) return `${mins}m ago`;
  const hours = Math.floor(mins / 60);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.floor(hours / 24);
  if (days < 7) return `${days}d ago`;
  return when.toLocaleDateString();
}

/** An instant in full in the browser's locale and time zone, e.g. "12/15/2026, 10:56:23 PM"; "-" when unreadable. */
export function formatAbsoluteTime(instant: string | number | Date): string {
  const when = instant instanceof Date ? instant : new Date(instant);
  return Number.isNaN(when.getTime()) ? "-" : when.toLocaleString();
}

/** A running run's status in a report: "running when this report was written, <time>". */
export function runningWhenWritten(written: number): string {
  return `running when this report was written, ${formatAbsoluteTime(written)}`;
}

/** Label of an x position in time mode: seconds since the first sample. */
export function formatElapsed(t: number): string {
  if (t < 60) return `${t.toFixed(0)}s`;
  if (t < 3600) return `${(t / 60).toFixed(1)}m`;
  return `${(t / 3600).toFixed(1)}h`;
}

/** A number with the given significant digits, without padding zeros (0.001, 3.16e-7, 100000). */
export function formatSignificant(v: number, digits: number): string {
  if (!Number.isFinite(v)) return String(v);
  return String(Number(v.toPrecision(digits)));
}

/** A configuration value as short text: numbers with `digits` significant digits, objects as JSON. */
export function formatConfigValue(v: unknown, digits: number): string {
  if (typeof v === "number") return formatSignificant(v, digits);
  if (v === null || v === undefined) return "null";
  if (typeof v === "object") return JSON.stringify(v);
  return String(v);
}

/** A count with thousands separated: 20,000. */
export function formatCount(n: number): string {
  return n.toLocaleString("en-US");
}

/** A chart tooltip's step, whole and exact: "Step 102,113". */
export function formatStep(step: number): string {
  return `Step ${formatCount(Math.round(step))}`;
}

/** "1 run", "2 runs", "0 sweeps", "20,000 runs". */
export function plural(n: number, word: string): string {
  return `${formatCount(n)} ${word}${n === 1 ? "" : "s"}`;
}

/** "Showing 1-10 of 25 runs" for page 0 (pages counted from 0, `size` runs each). */
export function pageSummary(page: number, total: number, size: number): string {
  const first = page * size + 1;
  const last = Math.min(total, (page + 1) * size);
  return `Showing ${formatCount(first)}-${formatCount(last)} of ${plural(total, "run")}`;
}

/**
 * The x-axis tick rule of time axes: eleven evenly spaced candidates between the smallest and the
 * largest x, keeping a candidate only when its label differs from every label kept before it.
 */
export function tickValues(min: number, max: number, label: (v: number) => string): number[] {
  if (min === max) return [min];
  const kept: number[] = [];
  const seen = new Set<string>();
  for (let i = 0; i <= 10; i++) {
    const v = min + (i * (max - min)) / 10;
    const text = label(v);
    if (seen.has(text)) continue;
    seen.add(text);
    kept.push(v);
  }
  return kept;
}

/** `i` × `interval` without binary noise (3 × 0.1 is 0.3, not 0.30000000000000004). */
function multiple(i: number, interval: number): number {
  return Number((i * interval).toPrecision(12));
}

/**
 * The tick rule of linear axes: every multiple within [min, max] of the smallest round interval
 * (1, 2 or 5 × 10^k, never below `least`) that spans it in at most `most` intervals, each tick labelled
 * differently. Returns no ticks for an empty or unbounded range.
 */
export function niceTicks(min: number, max: number, label: (v: number) => string, most = 10, least = 0): number[] {
  if (!Number.isFinite(min) || !Number.isFinite(max) || min > max) return [];
  const start = Math.max(least, 10 ** Math.floor(Math.log10((max - min) / Math.max(1, most) || Math.abs(min) || 1)));
  for (let scale = start / 10; ; scale *= 10) {
    for (const m of [1, 2, 5]) {
      const interval = m * scale;
      if (interval < least || max - min > most * interval) continue;
      const ticks: number[] = [];
      for (let i = Math.ceil(min / interval); multiple(i, interval) <= max; i++) ticks.push(multiple(i, interval));
      if (new Set(ticks.map(label)).size === ticks.length) return ticks;
    }
  }
}

/**
 * The tick rule of step axes: round intervals of whole steps (at least 1) and at most ten
 * intervals across the range.
 */
export function stepTicks(min: number, max: number, label: (v: number) => string): number[] {
  return niceTicks(min, max, label, 10, 1);
}

/**
 * The tick rule of logarithmic axes over positive [lo, hi]: powers of ten with their 2× and 5×
 * when at most `most` fit, else powers of ten, else every second, fifth… power of ten. A range
 * holding fewer than three 1×, 2× and 5× ticks takes the linear rule instead.
 */
export function logTicks(lo: number, hi: number, label: (v: number) => string, most = 10): number[] {
  if (!(lo > 0) || !Number.isFinite(hi) || lo > hi) return [];
  const decades: number[] = [];
  for (let k = Math.floor(Math.log10(lo)); k <= Math.ceil(Math.log10(hi)); k++) decades.push(k);
  const within = (v: number) => v >= lo * (1 - 1e-12) && v <= hi * (1 + 1e-12);
  const choices = [
    decades.flatMap((k) => [1, 2, 5].map((m) => Number((m * 10 ** k).toPrecision(12)))),
    ...[1, 2, 5, 10, 20, 50].map((every) => decades.filter((k) => k % every === 0).map((k) => Number((10 ** k).toPrecision(12)))),
  ].map((c) => c.filter(within));
  if (choices[0].length < 3) return niceTicks(lo, hi, label, most).filter((v) => v > 0);
  return choices.find((c) => c.length <= most) ?? choices[choices.length - 1];
}

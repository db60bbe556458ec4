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

/**
 * The tick rule of step axes: every multiple within [min, max] of the smallest round interval
 * (1, 2 or 5 × 10^k steps) that spans the range in at most ten intervals and labels each tick
 * differently. Steps are whole, so the interval is never below 1.
 */
export function stepTicks(min: number, max: number, label: (v: number) => string): number[] {
  if (!Number.isFinite(min) || !Number.isFinite(max) || min > max) return [];
  for (let scale = 1; ; scale *= 10) {
    for (const m of [1, 2, 5]) {
      const interval = m * scale;
      if (max - min > 10 * interval) continue;
      const ticks: number[] = [];
      for (let v = Math.ceil(min / interval) * interval; v <= max; v += interval) ticks.push(v);
      if (new Set(ticks.map(label)).size === ticks.length) return ticks;
    }
  }
}

/**
 * The x-axis tick rule of both charts: eleven evenly spaced candidates between the smallest and the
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

/**
 * Exponential moving average: a starts at the first value and for every value, the first included,
 * a = (1 - s) * value + s * a. A factor of 0 returns the values unchanged.
 */
export function smooth(values: number[], s: number): number[] {
  if (s === 0 || values.length === 0) return values.slice();
  let a = values[0];
  return values.map((v) => {
    a = (1 - s) * v + s * a;
    return a;
  });
}

import { formatConfigValue, plural } from "./format";

// Grouped curves: runs that share a value (a config key, their tags) are drawn as one line, the
// mean over the group, inside a band (the group's min to max, or the mean ± one standard deviation).
//
// The runs of a group are sampled at different steps (or times), so the values are first put on a
// common grid of buckets. Bucket i is centred on start + i·w and holds the x with
// start + (i - 1/2)·w <= x < start + (i + 1/2)·w, both bounds computed as written. start is the smallest x of all runs, and w is (largest x - start) / (count - 1)
// but never below `minWidth` (1 for steps: whole steps are never split). Each run contributes one
// value per bucket, the mean of its points in it, so that a densely sampled run does not outweigh
// the others; the group's mean, min, max and standard deviation (over the runs, not the sample
// variance) are taken over the runs that have a value in that bucket. A bucket no run of the group
// reaches stays empty (null).

export interface XY {
  x: number;
  y: number;
}

export interface Buckets {
  start: number;
  width: number;
  count: number;
}

/** At most `count` buckets spanning every x of the runs given; null when there is no point. */
export function bucketsFor(runs: XY[][], count: number, minWidth: number): Buckets | null {
  let lo = Infinity;
  let hi = -Infinity;
  for (const r of runs)
    for (const p of r) {
      if (p.x < lo) lo = p.x;
      if (p.x > hi) hi = p.x;
    }
  if (!(lo <= hi)) return null;
  const width = Math.max(minWidth, (hi - lo) / Math.max(1, count - 1));
  const b = { start: lo, width, count: 0 };
  return { ...b, count: bucketOf(b, hi) + 1 };
}

export function bucketX(b: Buckets, i: number): number {
  return b.start + i * b.width;
}

const lowerBound = (b: Buckets, i: number) => b.start + (i - 0.5) * b.width;

export function bucketOf(b: Buckets, x: number): number {
  const i = Math.floor((x - b.start) / b.width + 0.5);
  // The division may round across a bound; the bounds themselves decide.
  if (x < lowerBound(b, i)) return i - 1;
  if (x >= lowerBound(b, i + 1)) return i + 1;
  return i;
}

export interface GroupStats {
  mean: (number | null)[];
  min: (number | null)[];
  max: (number | null)[];
  sd: (number | null)[];
}

/** Per bucket: mean, min, max and standard deviation over the runs of one group. */
export function groupStats(runs: XY[][], b: Buckets): GroupStats {
  const n = b.count;
  const sum = new Float64Array(n);
  const sumSq = new Float64Array(n);
  const runsIn = new Uint32Array(n);
  const min = new Float64Array(n).fill(Infinity);
  const max = new Float64Array(n).fill(-Infinity);
  const runSum = new Float64Array(n);
  const runCount = new Uint32Array(n);
  for (const r of runs) {
    runSum.fill(0);
    runCount.fill(0);
    for (const p of r) {
      const i = bucketOf(b, p.x);
      if (i < 0 || i >= n) continue;
      runSum[i] += p.y;
      runCount[i]++;
    }
    for (let i = 0; i < n; i++) {
      if (runCount[i] === 0) continue;
      const v = runSum[i] / runCount[i];
      sum[i] += v;
      sumSq[i] += v * v;
      runsIn[i]++;
      if (v < min[i]) min[i] = v;
      if (v > max[i]) max[i] = v;
    }
  }
  const out: GroupStats = { mean: [], min: [], max: [], sd: [] };
  for (let i = 0; i < n; i++) {
    if (runsIn[i] === 0) {
      out.mean.push(null);
      out.min.push(null);
      out.max.push(null);
      out.sd.push(null);
      continue;
    }
    const mean = sum[i] / runsIn[i];
    out.mean.push(mean);
    out.min.push(min[i]);
    out.max.push(max[i]);
    out.sd.push(Math.sqrt(Math.max(0, sumSq[i] / runsIn[i] - mean * mean)));
  }
  return out;
}

export interface Group {
  /** "lr=0.001 (3 runs)". */
  label: string;
  /** Positions of the group's runs in the list given. */
  members: number[];
}

/**
 * Runs with equal values (compared as JSON; a missing value is null) form one group, labelled
 * `key=value (N runs)`. Groups of numbers come in numeric order, others in text order.
 */
export function groupRuns(key: string, values: unknown[]): Group[] {
  const byValue = new Map<string, { value: unknown; members: number[] }>();
  values.forEach((v, i) => {
    const id = JSON.stringify(v ?? null);
    const g = byValue.get(id) ?? byValue.set(id, { value: v ?? null, members: [] }).get(id)!;
    g.members.push(i);
  });
  const text = (v: unknown) => formatConfigValue(v, 4);
  return [...byValue.values()]
    .sort((a, b) =>
      typeof a.value === "number" && typeof b.value === "number" ? a.value - b.value : text(a.value).localeCompare(text(b.value)),
    )
    .map((g) => ({ label: `${key}=${text(g.value)} (${plural(g.members.length, "run")})`, members: g.members }));
}

/** The band around a group's mean: its lowest to highest run, or one standard deviation either side. */
export type Band = "range" | "sd";

export interface GroupCurve {
  mean: (number | null)[];
  lower: (number | null)[];
  upper: (number | null)[];
}

/**
 * The grouped chart's rows: bucket centres as x, and per group its mean and band in each bucket.
 * `runs` holds every run's points; a group's members index into it.
 */
export function groupCurves(runs: XY[][], groups: Group[], band: Band, count: number, minWidth: number) {
  const b = bucketsFor(runs, count, minWidth);
  if (!b) return { x: [], curves: [] };
  const x = Array.from({ length: b.count }, (_, i) => bucketX(b, i));
  const curves: GroupCurve[] = groups.map((g) => {
    const s = groupStats(g.members.map((i) => runs[i]), b);
    const off = (sign: number) => s.mean.map((m, i) => (m === null ? null : m + sign * s.sd[i]!));
    return band === "range" ? { mean: s.mean, lower: s.min, upper: s.max } : { mean: s.mean, lower: off(-1), upper: off(1) };
  });
  return { x, curves };
}

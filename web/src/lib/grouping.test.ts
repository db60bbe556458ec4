import { describe, expect, it } from "vitest";
import { bucketOf, bucketsFor, bucketX, groupRuns, groupStats, type XY } from "./grouping";

/** A small seeded generator so that a failure can be replayed. */
function random(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

/** A run sampled on its own grid: a random first step, stride and length. */
function randomRun(rnd: () => number): XY[] {
  const first = Math.floor(rnd() * 50);
  const stride = 1 + Math.floor(rnd() * 7);
  const n = Math.floor(rnd() * 120);
  return Array.from({ length: n }, (_, i) => ({ x: first + i * stride, y: rnd() * 10 - 5 }));
}

/** The same statistics, bucket by bucket, the plain way. */
function plainStats(runs: XY[][], start: number, width: number, count: number) {
  const rows = [];
  for (let i = 0; i < count; i++) {
    const perRun = runs
      .map((r) => r.filter((p) => p.x >= start + (i - 0.5) * width && p.x < start + (i + 0.5) * width).map((p) => p.y))
      .filter((ys) => ys.length > 0)
      .map((ys) => ys.reduce((a, b) => a + b, 0) / ys.length);
    if (perRun.length === 0) {
      rows.push(null);
      continue;
    }
    const mean = perRun.reduce((a, b) => a + b, 0) / perRun.length;
    const sd = Math.sqrt(perRun.reduce((a, v) => a + (v - mean) ** 2, 0) / perRun.length);
    rows.push({ mean, min: Math.min(...perRun), max: Math.max(...perRun), sd });
  }
  return rows;
}

describe("groupStats", () => {
  it("matches a plain per-bucket computation on random runs with different step grids", () => {
    for (let seed = 1; seed <= 200; seed++) {
      const rnd = random(seed);
      const runs = Array.from({ length: 1 + Math.floor(rnd() * 5) }, () => randomRun(rnd));
      const b = bucketsFor(runs, 2 + Math.floor(rnd() * 60), 1);
      if (!b) {
        expect(runs.every((r) => r.length === 0)).toBe(true);
        continue;
      }
      // Every point lands in a bucket, the first and the last are used.
      const at = runs.flat().map((p) => bucketOf(b, p.x));
      expect([Math.min(...at), Math.max(...at)]).toEqual([0, b.count - 1]);
      expect(bucketX(b, 0)).toBe(Math.min(...runs.flat().map((p) => p.x)));
      const got = groupStats(runs, b);
      const want = plainStats(runs, b.start, b.width, b.count);
      want.forEach((w, i) => {
        if (w === null) {
          expect([got.mean[i], got.min[i], got.max[i], got.sd[i]]).toEqual([null, null, null, null]);
          return;
        }
        expect(got.mean[i]).toBeCloseTo(w.mean, 9);
        expect(got.min[i]).toBeCloseTo(w.min, 9);
        expect(got.max[i]).toBeCloseTo(w.max, 9);
        expect(got.sd[i]).toBeCloseTo(w.sd, 6);
      });
    }
  });

  it("keeps whole steps apart when there are fewer steps than buckets", () => {
    const b = bucketsFor([[{ x: 0, y: 1 }, { x: 4, y: 3 }], [{ x: 2, y: 5 }]], 200, 1)!;
    expect(b).toEqual({ start: 0, width: 1, count: 5 });
    expect(groupStats([[{ x: 0, y: 1 }, { x: 4, y: 3 }], [{ x: 0, y: 3 }]], b).mean).toEqual([2, null, null, null, 3]);
  });
});

describe("groupRuns", () => {
  it("puts equal values together, numbers in numeric order, with run counts", () => {
    expect(groupRuns("lr", [0.01, 0.001, 0.01, undefined, 0.1])).toEqual([
      { label: "lr=0.001 (1 run)", members: [1] },
      { label: "lr=0.01 (2 runs)", members: [0, 2] },
      { label: "lr=0.1 (1 run)", members: [4] },
      { label: "lr=null (1 run)", members: [3] },
    ]);
    expect(groupRuns("tags", [["a", "b"], ["a"], ["a", "b"]]).map((g) => g.label)).toEqual([
      'tags=["a","b"] (2 runs)',
      'tags=["a"] (1 run)',
    ]);
  });
});

import type { RunGroup } from "../api/types";
import { formatConfigValue, plural } from "./format";

// A grouped chart draws the server's groups (api/types GroupsAnswer): per group its mean as a line
// inside a band, the group's lowest to highest run or one standard deviation either side of the mean.

/** The band around a group's mean: its lowest to highest run, or one standard deviation either side. */
export type Band = "range" | "sd";

export interface GroupCurve {
  /** "optimizer=adam (3 runs)". */
  label: string;
  mean: (number | null)[];
  lower: (number | null)[];
  upper: (number | null)[];
  /** How many runs cover each step. */
  n: (number | null)[];
}

/** A grouping key as its legend names it: a config key without `config.`. */
function keyName(by: string): string {
  return by.startsWith("config.") ? by.slice("config.".length) : by;
}

/** The legend's text of a group: `key=value (N runs)`. */
export function groupLabel(by: string, g: RunGroup): string {
  return `${keyName(by)}=${formatConfigValue(g.key ?? null, 4)} (${plural(g.runs.length, "run")})`;
}

/**
 * The chart's rows: every step any group has, in order, as x; per group its mean and band at each
 * of them (null at steps the group lacks).
 */
export function groupCurves(by: string, groups: RunGroup[], band: Band): { x: number[]; curves: GroupCurve[] } {
  const x = [...new Set(groups.flatMap((g) => g.points.map((p) => p.step)))].sort((a, b) => a - b);
  const at = new Map(x.map((s, i) => [s, i]));
  const curves = groups.map((g) => {
    const c: GroupCurve = { label: groupLabel(by, g), mean: [], lower: [], upper: [], n: [] };
    for (const list of [c.mean, c.lower, c.upper, c.n]) list.length = x.length;
    for (const list of [c.mean, c.lower, c.upper, c.n]) list.fill(null);
    for (const p of g.points) {
      const i = at.get(p.step)!;
      c.mean[i] = p.mean;
      c.lower[i] = band === "range" ? p.min : p.mean - p.std;
      c.upper[i] = band === "range" ? p.max : p.mean + p.std;
      c.n[i] = p.n;
    }
    return c;
  });
  return { x, curves };
}

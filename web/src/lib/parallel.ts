import { valueCondition } from "./filterText";

// Parallel coordinates: one vertical axis per config key and one for the metric, a line per run.
// A brush (a drag along an axis) selects the runs whose value lies in a range, or for a categorical
// axis in a set of values; the brushes together are a filter expression of the server's language.

/** How an axis places values: evenly by value, by the value's logarithm, or as evenly spaced labels. */
export type AxisKind = "linear" | "log" | "categorical";

/** A key whose largest value is more than this many times its smallest (two decades) gets a log axis. */
const LOG_SPAN = 100;

const present = (values: unknown[]) => values.filter((v) => v !== null && v !== undefined);

/**
 * The axis for a key's values: categorical when the sweep searches it as a categorical parameter or
 * any value is not a finite number; log when all values are positive and the sweep searches it
 * `log_uniform` or they span more than two decades; else linear.
 */
export function axisKind(values: unknown[], paramType?: string): AxisKind {
  const given = present(values);
  if (paramType === "categorical" || given.some((v) => typeof v !== "number" || !Number.isFinite(v))) return "categorical";
  const nums = given as number[];
  if (nums.length === 0) return "linear";
  const lo = Math.min(...nums);
  const hi = Math.max(...nums);
  return lo > 0 && (paramType === "log_uniform" || hi / lo > LOG_SPAN) ? "log" : "linear";
}

export interface Axis {
  label: string;
  /** The axis as an operand of the filter language (`config.lr`, `min(loss)`); null when none names it, and it cannot be brushed. */
  operand: string | null;
  kind: AxisKind;
  /** Lowest and highest value of a numeric axis. */
  lo: number;
  hi: number;
  /** A categorical axis's values from bottom to top: numbers in order, then the others by their text. */
  categories: unknown[];
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);
const text = (v: unknown) => (typeof v === "string" ? v : JSON.stringify(v));

function categoriesOf(values: unknown[]): unknown[] {
  const seen = new Map<string, unknown>();
  for (const v of present(values)) seen.set(JSON.stringify(v), v);
  return [...seen.values()].sort((a, b) =>
    typeof a === "number" && typeof b === "number" ? a - b : typeof a === "number" ? -1 : typeof b === "number" ? 1 : text(a).localeCompare(text(b)),
  );
}

/** An axis over the values of the runs drawn. */
export function makeAxis(label: string, operand: string | null, values: unknown[], paramType?: string): Axis {
  const kind = axisKind(values, paramType);
  if (kind === "categorical") return { label, operand, kind, lo: 0, hi: 0, categories: categoriesOf(values) };
  const nums = present(values) as number[];
  return { label, operand, kind, lo: nums.length ? Math.min(...nums) : 0, hi: nums.length ? Math.max(...nums) : 1, categories: [] };
}

const scaled = (axis: Axis, v: number) => (axis.kind === "log" ? Math.log10(v) : v);

/** Where a value sits along the axis, 0 at the bottom to 1 at the top; null for a value the axis does not show. */
export function position(axis: Axis, v: unknown): number | null {
  if (v === null || v === undefined) return null;
  if (axis.kind === "categorical") {
    const i = axis.categories.findIndex((c) => same(c, v));
    return i < 0 ? null : (i + 0.5) / axis.categories.length;
  }
  if (typeof v !== "number" || !Number.isFinite(v) || (axis.kind === "log" && v <= 0)) return null;
  const [lo, hi] = [scaled(axis, axis.lo), scaled(axis, axis.hi)];
  return hi === lo ? 0.5 : (scaled(axis, v) - lo) / (hi - lo);
}

/** The value at a position of a numeric axis (0 bottom, 1 top). */
export function valueAt(axis: Axis, p: number): number {
  const [lo, hi] = [scaled(axis, axis.lo), scaled(axis, axis.hi)];
  const s = hi === lo ? lo : lo + p * (hi - lo);
  return axis.kind === "log" ? 10 ** s : s;
}

/** A brushed range of a numeric axis (both ends included), or the values brushed on a categorical one. */
export type Brush = { lo: number; hi: number } | { values: unknown[] };

/** `v` rounded away from the middle of a brush to three significant digits: down for its low end, up for its high end. */
export function roundOut(raw: number, dir: "down" | "up"): number {
  // Float noise (10 ** -2 read back as 0.010000000000000002) must not round a whole unit outward.
  const v = Number(raw.toPrecision(12));
  if (v === 0 || !Number.isFinite(v)) return v;
  const unit = 10 ** (Math.floor(Math.log10(Math.abs(v))) - 2);
  let r = Number(v.toPrecision(3));
  if (dir === "down" && r > v) r -= unit;
  if (dir === "up" && r < v) r += unit;
  return Number(r.toPrecision(3));
}

/**
 * The brush of a drag between positions a and b (either order): on a numeric axis the range between
 * their values, rounded outward so that the lines drawn inside stay inside; on a categorical axis
 * the values whose labels lie between them. Null when it takes in nothing.
 */
export function brushOf(axis: Axis, a: number, b: number): Brush | null {
  const [p0, p1] = [Math.max(0, Math.min(a, b)), Math.min(1, Math.max(a, b))];
  if (axis.kind === "categorical") {
    const values = axis.categories.filter((c) => {
      const p = position(axis, c)!;
      return p >= p0 && p <= p1;
    });
    return values.length ? { values } : null;
  }
  if (p1 <= p0) return null;
  return { lo: roundOut(valueAt(axis, p0), "down"), hi: roundOut(valueAt(axis, p1), "up") };
}

/** Whether the brush takes in a value. */
export function inBrush(brush: Brush, v: unknown): boolean {
  if ("values" in brush) return brush.values.some((c) => same(c, v));
  return typeof v === "number" && v >= brush.lo && v <= brush.hi;
}

/** Whether every brush of the axes takes in a run's values (given in the axes' order). */
export function passesBrushes(axes: Axis[], brushes: Record<string, Brush>, values: unknown[]): boolean {
  return axes.every((a, i) => a.operand === null || !brushes[a.operand] || inBrush(brushes[a.operand], values[i]));
}

/** One brush as an expression: `op >= lo and op <= hi`, or `op = a` / `(op = a or op = b)`. */
export function brushExpression(operand: string, brush: Brush): string {
  if ("values" in brush) {
    const each = brush.values.map((v) => valueCondition(operand, v));
    return each.length === 1 ? each[0] : `(${each.join(" or ")})`;
  }
  return `${operand} >= ${brush.lo} and ${operand} <= ${brush.hi}`;
}

/** The runs every brush takes in, as one expression in the order of the axes; "" without brushes. */
export function brushFilter(axes: Axis[], brushes: Record<string, Brush>): string {
  return axes.flatMap((a) => (a.operand !== null && brushes[a.operand] ? [brushExpression(a.operand, brushes[a.operand])] : [])).join(" and ");
}

/** A value of a configuration by a dotted key: a key holding the whole path first, then into objects at each dot. */
export function configValue(config: unknown, path: string): unknown {
  if (typeof config !== "object" || config === null || Array.isArray(config)) return undefined;
  const c = config as Record<string, unknown>;
  if (Object.hasOwn(c, path)) return c[path];
  for (let i = path.indexOf("."); i >= 0; i = path.indexOf(".", i + 1)) {
    const head = path.slice(0, i);
    if (!Object.hasOwn(c, head)) continue;
    const v = configValue(c[head], path.slice(i + 1));
    if (v !== undefined) return v;
  }
  return undefined;
}

/** The keys (of those given, in their order) on which the configs do not all agree, at most `limit`. */
export function varyingKeys(keys: string[], configs: unknown[], limit: number): string[] {
  return keys.filter((k) => new Set(configs.map((c) => JSON.stringify(configValue(c, k) ?? null))).size > 1).slice(0, limit);
}

/** How many axes are chosen at first where no sweep names them. */
const FIRST_AXES = 8;

/** The config keys drawn at first where no sweep names them: those that vary over the runs, in key order, at most eight. */
export function firstAxes(keys: string[], configs: unknown[]): string[] {
  return varyingKeys(keys, configs, FIRST_AXES);
}

// The run page lays out a wide run's metrics in sections by name prefix: "grad_norm/layer.3"
// belongs to "grad_norm", "loss" (no "/") to the section of plain names shown first, and the
// metrics the user pinned come before all of them.

export interface MetricSection {
  /** What the section stands for: PINNED, PLAIN or a prefix. */
  key: string;
  metrics: string[];
}

export const PINNED = "\u0000pinned";
export const PLAIN = "";

/** A section's heading. */
export function sectionTitle(key: string): string {
  return key === PINNED ? "Pinned" : key === PLAIN ? "General" : key;
}

/** The part of a name before its last "/"; PLAIN for a name without one. */
export function metricPrefix(name: string): string {
  const slash = name.lastIndexOf("/");
  return slash < 0 ? PLAIN : name.slice(0, slash);
}

/** Whether a name holds the search text, in any letter case; every name matches an empty search. */
export function matchesSearch(name: string, search: string): boolean {
  return name.toLowerCase().includes(search.trim().toLowerCase());
}

const byName = new Intl.Collator(undefined, { numeric: true }).compare;

/**
 * The sections of the names that match `search`, none of them empty: the pinned names (in the
 * order they were pinned), the plain names, then one per prefix in natural order ("layer.2" before
 * "layer.10"). A pinned name is shown in the pinned section only.
 */
export function metricSections(names: string[], search: string, pinned: string[]): MetricSection[] {
  const shown = names.filter((n) => matchesSearch(n, search));
  const present = new Set(shown);
  const pins = new Set(pinned);
  const byPrefix = new Map<string, string[]>();
  for (const n of [...shown].sort(byName)) {
    if (pins.has(n)) continue;
    const prefix = metricPrefix(n);
    const list = byPrefix.get(prefix);
    if (list) list.push(n);
    else byPrefix.set(prefix, [n]);
  }
  const prefixes = [...byPrefix.keys()].sort((a, b) => (a === PLAIN ? -1 : b === PLAIN ? 1 : byName(a, b)));
  const sections = prefixes.map((key) => ({ key, metrics: byPrefix.get(key)! }));
  const pinnedShown = pinned.filter((n) => present.has(n));
  return pinnedShown.length > 0 ? [{ key: PINNED, metrics: pinnedShown }, ...sections] : sections;
}

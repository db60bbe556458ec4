export type ChangeKind = "added" | "removed" | "modified";

export interface ConfigChange {
  key: string;
  kind: ChangeKind;
  before?: unknown;
  after?: unknown;
}

/**
 * What a continuation changed: keys only before are removed, keys only after are added, keys in both
 * whose JSON forms differ are modified. Sorted by key with a locale-aware comparison.
 */
export function configChanges(
  before: Record<string, unknown> | null | undefined,
  after: Record<string, unknown> | null | undefined,
): ConfigChange[] {
  const b = before ?? {};
  const a = after ?? {};
  const out: ConfigChange[] = [];
  for (const key of Object.keys(b)) {
    if (Object.hasOwn(a, key)) {
      if (JSON.stringify(b[key]) !== JSON.stringify(a[key])) out.push({ key, kind: "modified", before: b[key], after: a[key] });
    } else {
      out.push({ key, kind: "removed", before: b[key] });
    }
  }
  for (const key of Object.keys(a)) if (!Object.hasOwn(b, key)) out.push({ key, kind: "added", after: a[key] });
  return out.sort((x, y) => x.key.localeCompare(y.key));
}

/** A configuration value in a change list: "null" when missing, compact JSON for objects and arrays. */
export function changeValueText(v: unknown): string {
  if (v === undefined || v === null) return "null";
  if (typeof v === "object") return JSON.stringify(v);
  return String(v);
}

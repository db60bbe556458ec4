// The metrics pinned on run pages, one list per project, kept in the browser's localStorage so that
// every run of the project shows them first.

export type PinStore = Pick<Storage, "getItem" | "setItem">;

const storageKey = (project: string) => `ovk.pinned-metrics.${project}`;

/** The names pinned in a project, in the order they were pinned; none when the store holds nothing readable. */
export function readPins(store: PinStore, project: string): string[] {
  try {
    const list: unknown = JSON.parse(store.getItem(storageKey(project)) ?? "[]");
    return Array.isArray(list) ? list.filter((n): n is string => typeof n === "string") : [];
  } catch {
    return [];
  }
}

/** Keeps the project's pinned names; a store that refuses (full, or switched off) leaves them for this page only. */
export function writePins(store: PinStore, project: string, names: string[]) {
  try {
    store.setItem(storageKey(project), JSON.stringify(names));
  } catch {
    // not kept: the page still shows them
  }
}

/** The list without `name` when it is pinned, else with it pinned last. */
export function togglePin(pins: string[], name: string): string[] {
  return pins.includes(name) ? pins.filter((n) => n !== name) : [...pins, name];
}

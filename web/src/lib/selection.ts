/** The most runs a comparison holds (the server compares 2 to 32). */
export const MAX_COMPARED = 32;

/** Runs picked in a paged table by id, each as it was shown when picked. */
export type Picked<T extends { id: string }> = ReadonlyMap<string, T>;

/**
 * The picked runs in table order: those of the shown page as it orders them, then the ones picked
 * on other pages or before a filter hid them, in the order they were picked.
 */
export function pickedInOrder<T extends { id: string }>(shown: T[], picked: Picked<T>): T[] {
  const here = shown.filter((r) => picked.has(r.id));
  const onPage = new Set(here.map((r) => r.id));
  return [...here, ...[...picked.values()].filter((r) => !onPage.has(r.id))];
}

/** Whether every shown run is picked (none shown: no). */
export function pagePicked<T extends { id: string }>(shown: T[], picked: Picked<T>): boolean {
  return shown.length > 0 && shown.every((r) => picked.has(r.id));
}

/** Every shown run picked, or, when all of them already were, none of them; runs picked elsewhere stay. */
export function togglePage<T extends { id: string }>(shown: T[], picked: Picked<T>): Picked<T> {
  const all = pagePicked(shown, picked);
  const next = new Map(picked);
  for (const r of shown) if (all) next.delete(r.id);
  else next.set(r.id, r);
  return next;
}

/** The run picked, or dropped when it was. */
export function toggleRun<T extends { id: string }>(run: T, picked: Picked<T>): Picked<T> {
  const next = new Map(picked);
  if (!next.delete(run.id)) next.set(run.id, run);
  return next;
}

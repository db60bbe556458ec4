import { parseSort, sortText, type Sort } from "./runColumns";

/** What the runs table shows, kept in the page address so that a view can be shared and reloaded. */
export interface RunsView {
  /** The filter expression (`?q=`). */
  q: string;
  /** Column expressions, in order (`?col=`, repeated). */
  cols: string[];
  sort: Sort | null;
  /** Page number from 0 (`?page=`, counted from 1 in the address). */
  page: number;
}

export function readRunsView(p: URLSearchParams): RunsView {
  const page = Number(p.get("page"));
  return {
    q: p.get("q") ?? "",
    cols: p.getAll("col").filter((c) => c !== ""),
    sort: parseSort(p.get("sort")),
    page: Number.isInteger(page) && page > 1 ? page - 1 : 0,
  };
}

/** The address parameters with the view's changes; empty values and the first page are left out, others kept. */
export function writeRunsView(p: URLSearchParams, change: Partial<RunsView>): URLSearchParams {
  const v = { ...readRunsView(p), ...change };
  const out = new URLSearchParams(p);
  for (const k of ["q", "col", "sort", "page"]) out.delete(k);
  if (v.q) out.set("q", v.q);
  for (const c of v.cols) out.append("col", c);
  if (v.sort) out.set("sort", sortText(v.sort));
  if (v.page > 0) out.set("page", String(v.page + 1));
  return out;
}

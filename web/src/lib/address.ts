import { pageHref } from "./pageAddress";

/**
 * The identifier in a page address: everything after the prefix (`/projects/`, `/runs/`), decoded.
 * A malformed escape leaves the text as it is.
 */
export function idFromPath(pathname: string, prefix: string): string {
  const rest = pathname.startsWith(prefix) ? pathname.slice(prefix.length) : "";
  const trimmed = rest.replace(/\/+$/, "");
  try {
    return decodeURIComponent(trimmed);
  } catch {
    return trimmed;
  }
}

// The link addresses below (`projectHref`, `runHref`, `sweepHref`) are for plain links and lie
// under the page's prefix; `compareHref` is a router path (`<Link to>` adds the prefix).

/** Address of a project page, with the cloud parameters for a cloud project of a team. */
export function projectHref(slug: string, source?: string, team?: string): string {
  const base = pageHref(`/projects/${encodeURIComponent(slug)}`);
  return source === "remote" && team ? `${base}?source=remote&team=${encodeURIComponent(team)}` : base;
}

/** Address of the project list. */
export const projectsHref = () => pageHref("/projects");

/** Router path of the comparison of the given runs of a project. */
export function compareHref(slug: string, runIds: string[]): string {
  return `/projects/${encodeURIComponent(slug)}/compare?runs=${runIds.map(encodeURIComponent).join(",")}`;
}

/** The run identifiers of a comparison address (`?runs=a,b,c`), without empty or repeated ones. */
export function comparedIds(runs: string | null): string[] {
  return [...new Set((runs ?? "").split(",").filter((id) => id !== ""))];
}

export function runHref(id: string): string {
  return pageHref(`/runs/${encodeURIComponent(id)}`);
}

/** Address of a sweep page; a cloud project with a team carries source, team and project. */
export function sweepHref(id: string, cloud: boolean, team: string, project: string): string {
  const base = pageHref(`/sweeps/${encodeURIComponent(id)}`);
  return cloud && team
    ? `${base}?source=remote&team=${encodeURIComponent(team)}&project=${encodeURIComponent(project)}`
    : base;
}

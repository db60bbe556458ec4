/**
 * Where the dashboard lives. Behind a reverse proxy it may sit under a path prefix (`/ovk/`,
 * `/user/NAME/proxy/6767/`) that the server does not see when the proxy strips it, so the
 * server writes a `<base href>` relative to the requested address (`../` for `/ovk/runs/ID`)
 * into index.html, and the page reads its prefix from there. Without a `<base>` element (the
 * development server, a report opened from disk, tests) the prefix is `/`.
 */

let pinned: string | undefined;

/** The prefix the page was loaded under, ending in `/`: `/`, `/ovk/`. */
export function basePath(): string {
  pinned ??= readBase();
  return pinned;
}

/**
 * Reads the `<base>` once and makes it absolute: a relative one resolves against the address
 * the page was loaded from, which the router changes afterwards.
 */
function readBase(): string {
  if (typeof document === "undefined") return "/";
  const el = document.querySelector("base");
  if (!el) return "/";
  const path = new URL(el.href).pathname;
  const prefix = path.endsWith("/") ? path : `${path}/`;
  el.setAttribute("href", prefix);
  return prefix;
}

/** A dashboard path (`/runs/ID`, `/api/v1/...`) as an address under the page's prefix. */
export function pageHref(path: string): string {
  return basePath() + path.replace(/^\/+/, "");
}

/** The prefix as the router's basename: `/` or `/ovk`. */
export function routerBasename(): string {
  return basePath().replace(/\/$/, "") || "/";
}

/**
 * Removes `token=` from the address bar (an address `ovk serve` printed off loopback): the
 * server answered the page with a cookie holding it, so it need not stay in the history or be
 * copied along with a link.
 */
export function dropAddressToken(): void {
  const url = new URL(window.location.href);
  if (!url.searchParams.has("token")) return;
  url.searchParams.delete("token");
  window.history.replaceState(window.history.state, "", url.pathname + url.search + url.hash);
}

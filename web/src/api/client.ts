// The one way the dashboard talks to the server: JSON over /api/v1 on the page's own origin.

export class ApiError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

export type Query = Record<string, string | number | undefined>;

/** `/api/v1` + path + the given parameters (undefined ones left out). Path segments must be encoded by the caller. */
export function apiUrl(path: string, query?: Query): string {
  const params = new URLSearchParams();
  for (const [k, v] of Object.entries(query ?? {})) if (v !== undefined) params.append(k, String(v));
  const qs = params.toString();
  return `/api/v1${path}${qs ? `?${qs}` : ""}`;
}

async function request(method: string, path: string, query?: Query): Promise<unknown> {
  const res = await fetch(apiUrl(path, query), {
    method,
    headers: { "Content-Type": "application/json" },
  });
  if (!res.ok) throw new ApiError(res.status, `${method} ${path}: ${res.status}`);
  const text = await res.text();
  try {
    return text.trim() === "" ? null : JSON.parse(text);
  } catch {
    throw new ApiError(res.status, `${method} ${path}: not JSON`);
  }
}

export const apiGet = (path: string, query?: Query) => request("GET", path, query);
export const apiPost = (path: string, query?: Query) => request("POST", path, query);

/** One path segment, percent-encoded (a metric name may hold `/`, spaces or any Unicode). */
export const seg = (s: string) => encodeURIComponent(s);

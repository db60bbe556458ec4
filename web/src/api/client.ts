// The one way the dashboard talks to the server: JSON over /api/v1 on the page's own origin, or,
// in a report written by `ovk report`, the answers the page carries (embedded.ts).
import { NotInReport, reportAnswer, reportData, type ReportData } from "./embedded";
import { isIndexing } from "./guards";
import { pageHref } from "../lib/pageAddress";
import type { IndexProgress } from "./types";

export class ApiError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

/**
 * A 202 answer: the server is still building the run's metrics index and has read part of its
 * samples. Not a failure: the same request answers once the index is built, so ask again after
 * `retryAfterMs`.
 */
export class StillIndexing extends Error {
  constructor(
    readonly progress: IndexProgress,
    readonly retryAfterMs: number,
  ) {
    super(`indexing: ${progress.samples_read} of ${progress.samples_total} samples read`);
  }
}

/** `Retry-After` in seconds as milliseconds; one second when absent or not a number of seconds. */
function retryAfterMs(headers: Headers): number {
  const seconds = Number(headers.get("Retry-After") ?? NaN);
  return Number.isFinite(seconds) && seconds >= 0 ? seconds * 1000 : 1000;
}

/** Query parameters; undefined ones are left out and a list repeats its parameter once per item. */
export type Query = Record<string, string | number | string[] | undefined>;

function queryParams(query?: Query): URLSearchParams {
  const params = new URLSearchParams();
  for (const [k, v] of Object.entries(query ?? {}))
    for (const item of v === undefined ? [] : Array.isArray(v) ? v : [v]) params.append(k, String(item));
  return params;
}

/** `/api/v1` under the page's prefix + path + the given parameters. Path segments must be encoded by the caller. */
export function apiUrl(path: string, query?: Query): string {
  const qs = queryParams(query).toString();
  return `${pageHref("/api/v1")}${path}${qs ? `?${qs}` : ""}`;
}

/** The server's own words for a failure (`{"error": "..."}`), else the method, path and status. */
function failureText(method: string, path: string, status: number, body: string): string {
  try {
    const parsed: unknown = JSON.parse(body);
    const error = typeof parsed === "object" && parsed !== null ? (parsed as { error?: unknown }).error : undefined;
    if (typeof error === "string" && error !== "") return error;
  } catch {
    // not JSON: fall through
  }
  return `${method} ${path}: ${status}`;
}

interface Answer {
  body: unknown;
  headers: Headers;
}

async function reportRequest(report: ReportData, method: string, path: string, query?: Query): Promise<Answer> {
  try {
    if (method !== "GET") throw new NotInReport();
    return { body: await reportAnswer(report, path, queryParams(query)), headers: new Headers() };
  } catch (e) {
    if (e instanceof NotInReport) throw new ApiError(404, `${method} ${path}: not in this report`);
    throw e;
  }
}

async function request(method: string, path: string, query?: Query, signal?: AbortSignal): Promise<Answer> {
  const report = reportData();
  if (report) return reportRequest(report, method, path, query);
  const res = await fetch(apiUrl(path, query), {
    method,
    headers: { "Content-Type": "application/json" },
    signal,
  });
  const text = await res.text();
  if (!res.ok) throw new ApiError(res.status, failureText(method, path, res.status, text));
  let body: unknown;
  try {
    body = text.trim() === "" ? null : JSON.parse(text);
  } catch {
    throw new ApiError(res.status, `${method} ${path}: not JSON`);
  }
  if (res.status === 202 && isIndexing(body)) throw new StillIndexing(body.indexing, retryAfterMs(res.headers));
  return { body, headers: res.headers };
}

/** A GET's body; `signal` abandons the request (a load nobody waits for any more). */
export const apiGet = async (path: string, query?: Query, signal?: AbortSignal) => (await request("GET", path, query, signal)).body;
export const apiPost = async (path: string, query?: Query) => (await request("POST", path, query)).body;

/** A GET whose answer is one page of a longer list: the body and the `X-Total-Count` header (null without one). */
export async function apiGetPage(path: string, query?: Query): Promise<{ body: unknown; total: number | null }> {
  const { body, headers } = await request("GET", path, query);
  const header = headers.get("X-Total-Count");
  const total = header === null ? NaN : Number(header);
  return { body, total: Number.isInteger(total) && total >= 0 ? total : null };
}

/** Whether a server answers (not in a report, which carries its data and links nowhere). */
export const hasServer = () => reportData() === null;

/** One path segment, percent-encoded (a metric name may hold `/`, spaces or any Unicode). */
export const seg = (s: string) => encodeURIComponent(s);

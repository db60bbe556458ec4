import { QueryClient, QueryObserver } from "@tanstack/react-query";
import { afterEach, describe, expect, it, vi } from "vitest";
import { apiGet, StillIndexing } from "./client";
import { indexingProgress, untilIndexed } from "./queries";

const PROGRESS = { indexing: { samples_read: 12_300_000, samples_total: 20_000_000 } };

/** Answers each fetch with the next of `answers` (status, body, headers); the last one repeats. */
function serve(...answers: [number, unknown, Record<string, string>?][]) {
  const fetch = vi.fn(async () => {
    const [status, body, headers] = answers.length > 1 ? answers.shift()! : answers[0];
    return new Response(JSON.stringify(body), { status, headers });
  });
  vi.stubGlobal("fetch", fetch);
  return fetch;
}

afterEach(() => vi.unstubAllGlobals());

describe("apiGet", () => {
  it.each<[string, number, unknown, Record<string, string>, unknown]>([
    ["an index in progress", 202, PROGRESS, { "Retry-After": "1" }, new StillIndexing(PROGRESS.indexing, 1000)],
    ["an index in progress, asked again after 2 s", 202, PROGRESS, { "Retry-After": "2" }, new StillIndexing(PROGRESS.indexing, 2000)],
    ["an index in progress without Retry-After", 202, PROGRESS, {}, new StillIndexing(PROGRESS.indexing, 1000)],
    ["a 202 of another body", 202, { queued: true }, {}, { queued: true }],
    ["a progress body of the wrong shape", 202, { indexing: { samples_read: "1" } }, {}, { indexing: { samples_read: "1" } }],
    ["the answer", 200, { id: "r1" }, {}, { id: "r1" }],
  ])("%s", async (_, status, body, headers, want) => {
    serve([status, body, headers]);
    const got = await apiGet("/runs/r1").catch((e: unknown) => e);
    expect(got).toEqual(want);
    if (want instanceof StillIndexing) expect((got as StillIndexing).retryAfterMs).toBe(want.retryAfterMs);
  });
});

describe("untilIndexed", () => {
  it("asks again while the server indexes, shows its progress meanwhile and never fails", async () => {
    const fetch = serve([202, PROGRESS, { "Retry-After": "0" }], [202, PROGRESS, { "Retry-After": "0" }], [200, { id: "r1" }]);
    const qc = new QueryClient();
    const observer = new QueryObserver(qc, { queryKey: ["run"], queryFn: () => apiGet("/runs/r1"), ...untilIndexed() });
    const seen: unknown[] = [];
    const done = new Promise<unknown>((resolve) =>
      observer.subscribe((r) => {
        seen.push(r.status === "error" ? "error" : indexingProgress(r));
        if (r.isSuccess) resolve(r.data);
      }),
    );
    expect(await done).toEqual({ id: "r1" });
    expect(fetch).toHaveBeenCalledTimes(3);
    expect(seen).toContainEqual(PROGRESS.indexing);
    expect(seen).not.toContain("error");
  });

  it("tries any other failure once more, then gives up", async () => {
    const fetch = serve([500, { error: "disk" }]);
    const qc = new QueryClient();
    const failed = await qc
      .fetchQuery({ queryKey: ["run"], queryFn: () => apiGet("/runs/r1"), ...untilIndexed(), retryDelay: 0 })
      .catch((e: Error) => e.message);
    expect([failed, fetch.mock.calls.length]).toEqual(["disk", 2]);
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";

/** The module as a page with `<base href>` resolving to `resolved` (or no `<base>`) loads it. */
async function pageWithBase(resolved: string | null) {
  const set: string[] = [];
  const base = resolved === null ? null : { href: resolved, setAttribute: (_: string, v: string) => set.push(v) };
  vi.stubGlobal("document", { querySelector: () => base });
  vi.resetModules();
  return { module: await import("./pageAddress"), set };
}

afterEach(() => vi.unstubAllGlobals());

describe("the page's prefix", () => {
  it.each([
    [null, "/", "/", "/runs/a%2Fb"],
    ["http://127.0.0.1:6767/", "/", "/", "/runs/a%2Fb"],
    ["https://lab.example/ovk/", "/ovk/", "/ovk", "/ovk/runs/a%2Fb"],
    ["https://hub.example/user/ana/proxy/6767/", "/user/ana/proxy/6767/", "/user/ana/proxy/6767", "/user/ana/proxy/6767/runs/a%2Fb"],
  ])("base %s", async (resolved, prefix, basename, link) => {
    const { module, set } = await pageWithBase(resolved);
    expect(module.basePath()).toBe(prefix);
    expect(module.routerBasename()).toBe(basename);
    expect(module.pageHref("/runs/a%2Fb")).toBe(link);
    expect(module.pageHref("/api/v1")).toBe(`${prefix}api/v1`);
    // a relative <base> is made absolute once, so that the router's later addresses keep it
    expect(set).toEqual(resolved === null ? [] : [prefix]);
  });
});

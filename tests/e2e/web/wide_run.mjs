// The run page with a run of 2,000 metrics against the real `ovk serve`: sections by name prefix,
// the metric search, pinning kept across a reload, series asked for only near the screen, and the
// server's 202 "still indexing" answers shown as progress until the data comes.
// usage: node wide_run.mjs (env OVK, OVK_SOURCE_DIR)
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { writeRun } from "./logdir.mjs";
import { assert, equal, launch, seeText, startServer, step, summary, until } from "./harness.mjs";

const source = process.env.OVK_SOURCE_DIR ?? join(import.meta.dirname, "../../..");
const { chromium } = await import(join(source, "web/node_modules/playwright-core/index.mjs"));

const work = mkdtempSync(join(tmpdir(), "ovk-wide-e2e-"));
const logdir = join(work, "logs");
const id = "00000000-3333-4444-8555-000000000001";
const start = Math.floor(Date.now() / 1000) - 3600;

// 3 plain names, 798 "act/block.N" and 1,199 "grad_norm/layer.N", 50 steps each.
const db = writeRun(join(logdir, "wide", "run-wide"), {
  id,
  name: "wide-run",
  project: "wide",
  status: "completed",
  started_at: new Date(start * 1000).toISOString(),
  duration_seconds: 100,
});
execFileSync("sqlite3", [db], {
  input: `WITH RECURSIVE m(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM m WHERE i < 1999),
  s(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM s WHERE j < 49)
  INSERT INTO metrics(name, step, value, time)
  SELECT CASE WHEN i < 3 THEN (CASE i WHEN 0 THEN 'loss' WHEN 1 THEN 'lr' ELSE 'epoch' END)
              WHEN i < 801 THEN 'act/block.' || (i - 3) ELSE 'grad_norm/layer.' || (i - 801) END,
         j, (i + 1) / (j + 1.0), ${start} + j FROM m, s;`,
});

const PINNED = "\u0000pinned";
const card = (page, metric) => page.locator(`[data-testid="metric-card"][data-metric="${metric}"]`);
const canvasOf = (page, metric) => card(page, metric).getByTestId("metric-chart").locator("canvas");
/** Each section's key and how many metrics it holds, top to bottom. */
const sections = (page) => page.getByTestId("metric-section").evaluateAll((all) => all.map((s) => [s.dataset.section, Number(s.dataset.count)]));

let server, browser;
try {
  server = await startServer(process.env.OVK, logdir);
  browser = await launch(chromium);
  const runUrl = `${server.base}/runs/${id}`;

  /** A page that counts the series it asks for. */
  async function open() {
    const page = await browser.context.newPage();
    page.series = [];
    page.errors = [];
    page.on("request", (r) => /\/metrics\/[^/?]+\?downsample=/.test(r.url()) && page.series.push(r.url()));
    page.on("pageerror", (e) => page.errors.push(e.message));
    return page;
  }

  const page = await open();

  await step("a run of 2,000 metrics: sections by prefix, plain names first, series only for charts near the screen", async () => {
    const began = Date.now();
    await page.goto(runUrl);
    await canvasOf(page, "loss").waitFor();
    console.log(`     perf: first chart of 2,000 metrics after ${Date.now() - began} ms`);
    equal(await sections(page), [["", 3], ["act", 798], ["grad_norm", 1199]], "sections");
    equal(await page.getByRole("tab").allTextContents(), ["Metrics", "Config", "System"], "tabs: the page's own, none per metric");
    assert(page.series.length <= 30, `${page.series.length} series asked for at the top of the page`);
    await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
    await canvasOf(page, "grad_norm/layer.1198").waitFor();
    assert(page.series.length <= 60, `${page.series.length} series asked for after the jump to the end`);
    assert((await page.locator("canvas").count()) <= 30, "charts far from the screen are gone");
    assert((await page.locator("[data-metric]").count()) <= 100, "cards far from the screen are empty places of blocks");
  });

  await step("the search narrows sections and charts, in any letter case", async () => {
    await page.evaluate(() => window.scrollTo(0, 0));
    const search = page.getByRole("searchbox", { name: "Search metrics" });
    await search.fill("LAYER.11");
    // layer.11, layer.110-119 and layer.1100-1198
    await until(async () => JSON.stringify(await sections(page)) === JSON.stringify([["grad_norm", 110]]), "the matching section");
    await canvasOf(page, "grad_norm/layer.11").waitFor();
    await search.fill("no such metric");
    await seeText(page, "No metric matches “no such metric”");
    await search.fill("");
    await until(async () => (await sections(page)).length === 3, "every section again");
  });

  await step("a pinned metric comes first in every visit of the project, until unpinned", async () => {
    await page.getByRole("searchbox", { name: "Search metrics" }).fill("layer.7");
    await page.getByRole("button", { name: "Pin grad_norm/layer.7", exact: true }).click();
    await until(async () => (await sections(page))[0]?.[0] === PINNED, "the pinned section");
    await page.reload();
    await canvasOf(page, "grad_norm/layer.7").waitFor();
    equal((await sections(page)).slice(0, 2), [[PINNED, 1], ["", 3]], "pinned first after a reload");
    const heading = await page.getByTestId("metric-section").first().getByRole("heading", { level: 2 }).innerText();
    assert(/^Pinned\s*1$/.test(heading), `its heading: ${heading}`);
    await page.getByRole("button", { name: "Unpin grad_norm/layer.7", exact: true }).click();
    await until(async () => (await sections(page))[0]?.[0] === "", "no pinned section");
    equal((await sections(page))[2], ["grad_norm", 1199], "the metric back in its own section");
  });

  await step("a section folds away and opens again", async () => {
    const act = page.getByRole("button", { name: /^act/ });
    const cards = page.locator('[data-section="act"] [data-metric]');
    await act.click();
    equal([await act.getAttribute("aria-expanded"), await cards.count()], ["false", 0], "folded");
    await act.click();
    await cards.first().waitFor();
    equal(page.errors, [], "page errors");
  });

  await step("while the server indexes the run, its heading and charts show the progress, then the data", async () => {
    const p = await open();
    const progress = { indexing: { samples_read: 12_300_000, samples_total: 20_000_000 } };
    // The run's record, then the loss series, answer 202 until released.
    const held = new Set(["record", "loss"]);
    const hold = (what) => (route) =>
      held.has(what)
        ? route.fulfill({ status: 202, headers: { "Retry-After": "1" }, contentType: "application/json", body: JSON.stringify(progress) })
        : route.fallback();
    await p.route(new RegExp(`/api/v1/runs/${id}$`), hold("record"));
    await p.route(new RegExp(`/api/v1/runs/${id}/metrics/loss\\?`), hold("loss"));
    await p.goto(runUrl);
    await seeText(p, "Reading 12.3M of 20.0M samples");
    equal(await p.getByRole("progressbar").getAttribute("aria-valuenow"), "62", "share read");
    held.delete("record");
    await seeText(p, "wide-run");
    await card(p, "loss").getByText("Reading 12.3M of 20.0M samples").waitFor();
    await canvasOf(p, "lr").waitFor();
    held.delete("loss");
    await canvasOf(p, "loss").waitFor();
    equal(await p.getByText(/Something went wrong/).count(), 0, "no failure shown");
    equal(p.errors, [], "page errors");
    await p.close();
  });
} finally {
  if (browser) await browser.close();
  server?.stop();
  rmSync(work, { recursive: true, force: true });
}
process.exit(summary() ? 1 : 0);

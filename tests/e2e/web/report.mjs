// `ovk report` end to end: pages written by the real binary, opened from file:// in headless
// Chromium with every request that is not a file refused. usage: node report.mjs (env OVK, OVK_SOURCE_DIR)
import { spawnSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { makeLogdir, writeRun } from "./logdir.mjs";
import { assert, equal, launch, seeText, step, summary, until } from "./harness.mjs";

const source = process.env.OVK_SOURCE_DIR ?? join(import.meta.dirname, "../../..");
const ovk = process.env.OVK;
const { chromium } = await import(join(source, "web/node_modules/playwright-core/index.mjs"));

const work = mkdtempSync(join(tmpdir(), "ovk-report-e2e-"));
const logdir = join(work, "logs");
const { ids } = makeLogdir(logdir);

// Names and values that would be markup or script if they reached the page as HTML.
const HOSTILE = "</script><img src=x onerror=alert(1)>";
const hostileId = "0000ffff-1111-4222-8333-00000000ffff";
writeRun(
  join(logdir, "vision", "run-hostile"),
  { id: hostileId, name: HOSTILE, project: "vision", status: "completed", started_at: new Date().toISOString(), tags: ["<b>x</b>"] },
  {
    config: { X: "<script>alert(2)</script>", batch_size: 64, "\u2028key": "a\u2029b" },
    samples: Array.from({ length: 50 }, (_, i) => [i % 2 ? "train/loss" : "<img src=y onerror=alert(3)>", i, 1 / (i + 1), 1767225600 + i]),
  },
);

// A run whose loss reached infinity, and one with a metric named with quotes, a newline and markup.
const ODD_METRIC = 'loss, "quoted"\nnext <script>alert(1)</script>';
const oddRuns = { infinite: ["loss"], "odd-name": ["acc", ODD_METRIC] };
const oddIds = {};
for (const [i, [name, metrics]] of Object.entries(oddRuns).entries()) {
  oddIds[name] = `0000eeee-1111-4222-8333-00000000000${i}`;
  const samples = Array.from({ length: 40 }, (_, s) => [metrics[s % metrics.length], s, name === "infinite" && s === 7 ? "9e999" : 1 / (s + 1), 1767225600 + s]);
  writeRun(join(logdir, "vision", `run-${name}`), { id: oddIds[name], name, project: "vision", status: "completed", started_at: new Date().toISOString() }, { samples });
}

function report(args) {
  return spawnSync(ovk, ["report", ...args, "--logdir", logdir], { encoding: "utf8", env: { ...process.env, ORVIK_NO_CACHE: "1" } });
}

const pages = join(work, "pages");
mkdirSync(pages);
const compared = join(pages, "compare.html");
const single = join(pages, "single.html");
const bare = join(pages, "bare.html");
const odd = join(pages, "odd.html");
const live = join(pages, "live.html");

let browser;
try {
  await step("ovk report writes pages for several runs, one run, and a run without metrics", async () => {
    for (const [out, runs] of [
      [compared, [ids["resnet-baseline"], ids["resnet-wide"], hostileId]],
      [single, [ids["resnet-baseline"]]],
      [bare, [ids["bare-run"]]],
      [odd, Object.values(oddIds)],
      [live, [ids["live-run"]]],
    ]) {
      const r = report([...runs, "--output", out]);
      equal(r.status, 0, `status of ${out} (${r.stderr})`);
    }
    equal(readdirSync(pages).sort(), ["bare.html", "compare.html", "live.html", "odd.html", "single.html"], "files written, no temporary ones left");
    assert(statSync(compared).size < 2_000_000, `compare.html is ${statSync(compared).size} bytes`);
  });

  await step("failures: no runs, an unknown run, an unwritable folder and a full disk write nothing", async () => {
    const none = report([]);
    equal(none.status, 1, "no runs");
    assert(none.stderr.includes("Usage: ovk report"), `usage: ${none.stderr}`);
    const unknown = report([ids["resnet-baseline"], "nosuch", "--output", join(work, "unknown.html")]);
    equal(unknown.status, 1, "unknown run");
    assert(!existsSync(join(work, "unknown.html")), "nothing written for an unknown run");
    const locked = join(work, "locked");
    mkdirSync(locked);
    chmodSync(locked, 0o500);
    const denied = report([ids["resnet-baseline"], "--output", join(locked, "r.html")]);
    chmodSync(locked, 0o700);
    // root may write anywhere; then the page is simply there
    if (denied.status === 0) equal(readdirSync(locked), ["r.html"], "root wrote the page, nothing else");
    else equal(readdirSync(locked), [], "an unwritable folder keeps nothing");
    const full = report([ids["resnet-baseline"], "--output", "/dev/full"]);
    equal(full.status, 1, "full disk");
    assert(full.stderr.includes("/dev/full"), `full disk message: ${full.stderr}`);
  });

  browser = await launch(chromium);
  const { context } = browser;
  const attempted = [];
  await context.route("**/*", (route) => {
    const url = route.request().url();
    if (url.startsWith("file:")) return route.continue();
    attempted.push(url);
    return route.abort();
  });
  // A policy violation is a request the page tried and its own policy stopped.
  await context.addInitScript(() => {
    window.__violations = [];
    document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  const dialogs = [];
  context.on("dialog", (d) => {
    dialogs.push(d.message());
    d.dismiss().catch(() => {});
  });
  const open = async (file) => {
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await page.goto(`file://${file}`);
    return { page, errors };
  };
  const quiet = async (page, errors) => {
    equal(attempted, [], "requests other than files");
    equal(await page.evaluate(() => window.__violations), [], "policy violations");
    equal(dialogs, [], "dialogs");
    equal(errors, [], "page errors");
  };

  await step("several runs: the comparison chart with a legend entry per run, config differences, metric values", async () => {
    const { page, errors } = await open(compared);
    const chart = page.getByTestId("comparison-chart");
    await chart.locator("canvas").first().waitFor({ state: "visible", timeout: 30000 });
    equal(await page.getByTestId("chart-legend").getByRole("button").allTextContents(), ["resnet-baseline", "resnet-wide", HOSTILE], "legend");
    const config = page.getByTestId("config-diff");
    equal(await config.locator("tr[data-key]").evaluateAll((rows) => rows.map((r) => r.dataset.key)), ["X", "layers", "model", "optimizer", "\u2028key"], "changed keys");
    await seeText(page, "<script>alert(2)</script>");
    // The box follows the address, which changes a moment after the click.
    await page.getByLabel("Show all keys").click();
    await config.locator('tr[data-key="batch_size"]').waitFor({ timeout: 10000 });
    assert((await page.getByTestId("metrics-diff").locator("tr[data-metric]").count()) >= 4, "metric values rows");
    equal(await page.getByTestId("metric-summary").count(), 3, "a summary per run");
    await page.getByLabel("Metric", { exact: true }).selectOption("<img src=y onerror=alert(3)>");
    await page.waitForTimeout(300);
    await quiet(page, errors);
    await page.close();
  });

  await step("three runs: parallel coordinates of their config keys, and why importance has no numbers", async () => {
    const { page, errors } = await open(compared);
    const panel = page.getByTestId("report-parameters");
    await panel.getByTestId("parallel-coordinates").locator("svg").waitFor({ timeout: 30000 });
    assert((await panel.getByTestId("parallel-axis").count()) >= 2, "a config axis and the metric's");
    const note = await panel.getByTestId("importance-note").textContent();
    assert(/^Importance needs at least 5 runs with .+; 3 runs have it$/.test(note), `importance note: ${note}`);
    await quiet(page, errors);
    await page.close();
  });

  await step("hostile names show as text: no element, script or dialog comes of them", async () => {
    const { page, errors } = await open(compared);
    await page.getByTestId("comparison-chart").locator("canvas").first().waitFor({ timeout: 30000 });
    assert((await page.getByText(HOSTILE, { exact: true }).count()) >= 2, "the run name as text");
    equal(await page.locator("img").count(), 0, "images");
    equal(await page.locator("script").count(), 2, "the page's own scripts only");
    await quiet(page, errors);
    await page.close();
  });

  await step("one run: the run page's chart and controls, config tab, summary; no download link", async () => {
    const { page, errors } = await open(single);
    await page.getByTestId("metric-chart").locator("canvas").first().waitFor({ timeout: 30000 });
    await seeText(page, "resnet-baseline");
    await page.getByRole("button", { name: "Log" }).first().click();
    const card = page.locator('[data-testid="metric-card"][data-metric="val accuracy"]');
    await card.scrollIntoViewIfNeeded();
    await card.getByTestId("metric-chart").locator("canvas").first().waitFor({ timeout: 10000 });
    equal(await page.getByText("Download CSV").count(), 0, "download links");
    equal(await page.getByTestId("metric-summary").locator("tr[data-metric]").count(), 3, "summary rows");
    await page.getByRole("tab", { name: "Config" }).click();
    await seeText(page, "Hyperparameters");
    await quiet(page, errors);
    await page.close();
  });

  await step("an infinite value and a name with quotes, a newline and markup: every chart and summary drawn", async () => {
    const cases = [
      ["infinite.html", [oddIds.infinite], 1],
      ["odd-name.html", [oddIds["odd-name"]], 2],
      ["odd.html", Object.values(oddIds), 1],
    ];
    for (const [name, runs, charts] of cases) {
      const file = join(pages, name);
      if (name !== "odd.html") equal(report([...runs, "--output", file]).status, 0, `status of ${name}`);
      const { page, errors } = await open(file);
      await until(async () => (await page.locator("canvas").count()) >= charts, `${charts} charts in ${name}`);
      equal(await page.getByTestId("metric-summary").count(), runs.length, `summaries in ${name}`);
      equal(await page.getByText("Something went wrong", { exact: false }).count(), 0, `failure message in ${name}`);
      await quiet(page, errors);
      await page.close();
    }
  });

  await step("a running run is shown as it was when the report was written, not as live", async () => {
    const { page, errors } = await open(live);
    await page.getByText(/^running when this report was written, /).waitFor({ timeout: 30000 });
    equal(await page.getByText("Running", { exact: true }).count(), 0, "a live Running badge");
    await quiet(page, errors);
    await page.close();
  });

  await step("a run without metrics: config and no charts", async () => {
    const { page, errors } = await open(bare);
    await seeText(page, "No metrics logged yet");
    equal(await page.locator("canvas").count(), 0, "charts");
    await quiet(page, errors);
    await page.close();
  });
} finally {
  if (browser) await browser.close();
  rmSync(work, { recursive: true, force: true });
}
process.exit(summary() ? 1 : 0);

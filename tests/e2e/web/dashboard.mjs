// End-to-end test of the web dashboard: the real `ovk serve` over a generated log directory,
// driven in headless Chromium. usage: node dashboard.mjs (env OVK, OVK_SOURCE_DIR)
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appendSamples, makeLogdir } from "./logdir.mjs";
import { assert, equal, launch, seeText, step, summary, until } from "./harness.mjs";

const source = process.env.OVK_SOURCE_DIR ?? join(import.meta.dirname, "../../..");
const ovk = process.env.OVK;
const { chromium } = await import(join(source, "web/node_modules/playwright-core/index.mjs"));

const work = mkdtempSync(join(tmpdir(), "ovk-web-e2e-"));
const logdir = join(work, "logs");
const fixture = makeLogdir(logdir);
const { ids } = fixture;

function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// A local-only server: no cloud URL or key from the environment.
const port = await freePort();
const base = `http://127.0.0.1:${port}`;
const env = { ...process.env };
delete env.ORVIK_URL;
delete env.ORVIK_API_KEY;
const server = spawn(ovk, ["serve", "--logdir", logdir, "--host", "127.0.0.1", "--port", String(port), "--open=false"], {
  env,
  stdio: ["ignore", "pipe", "pipe"],
});
let serverLog = "";
server.stdout.on("data", (d) => (serverLog += d));
server.stderr.on("data", (d) => (serverLog += d));
let exited = null;
server.on("exit", (code) => (exited = code));

/** Records the text drawn on each canvas since its last full clear (uPlot draws axis labels so). */
function recordCanvasText() {
  const proto = CanvasRenderingContext2D.prototype;
  const { clearRect, fillText } = proto;
  proto.clearRect = function (x, y, w, h) {
    if (x === 0 && y === 0 && w >= this.canvas.width && h >= this.canvas.height) this.canvas.drawnText = [];
    return clearRect.call(this, x, y, w, h);
  };
  proto.fillText = function (text, x, y, ...rest) {
    if (text !== "") (this.canvas.drawnText ??= []).push({ text: String(text), x, y });
    return fillText.call(this, text, x, y, ...rest);
  };
}

/** The chart's axis labels as drawn: x labels sit lowest on the canvas, y labels share the left edge. */
async function axisLabels(canvas) {
  const drawn = await canvas.evaluate((c) => c.drawnText ?? []);
  const bottom = Math.max(...drawn.map((d) => d.y));
  const left = Math.min(...drawn.map((d) => d.x));
  return {
    x: drawn.filter((d) => d.y === bottom).map((d) => d.text),
    y: drawn.filter((d) => d.x === left && d.y !== bottom).map((d) => d.text),
  };
}

let browser;
async function cleanup() {
  if (browser) await browser.close();
  if (exited === null) server.kill("SIGTERM");
  rmSync(work, { recursive: true, force: true });
}

try {
  await until(async () => {
    if (exited !== null) return true;
    const r = await fetch(`${base}/api/v1/config`);
    return r.ok && (await r.json()).logdir !== undefined;
  }, "the server to answer", 60000);
  if (exited !== null) {
    if (/not available in this build/.test(serverLog)) {
      console.log(`SKIP: ${ovk} serve is not available in this build`);
      await cleanup();
      process.exit(0);
    }
    throw new Error(`ovk serve ended with status ${exited}:\n${serverLog}`);
  }
  const home = await (await fetch(`${base}/`)).text();
  if (!home.includes('id="root"'))
    throw new Error("ovk serve answers its status page: the executable was built without web/dist (run `make web` before building)");

  browser = await launch(chromium);
  const { context } = browser;
  const foreign = [];
  context.on("request", (r) => {
    if (!r.url().startsWith(base)) foreign.push(r.url());
  });

  /** A fresh page at `path`; its console errors and page errors are collected. */
  async function open(path, { width } = {}) {
    const page = await context.newPage();
    if (width) await page.setViewportSize({ width, height: 900 });
    page.errors = [];
    page.on("pageerror", (e) => page.errors.push(e.message));
    await page.goto(base + path);
    return page;
  }
  const runsTable = (page) => page.getByTestId("runs-table");
  const tab = (page, name) => page.getByRole("tab", { name, exact: true });
  const metricPicker = (scope) => scope.getByLabel("Metric", { exact: true });
  const chartOf = (page, metric) => page.locator(`[data-testid="metric-card"][data-metric="${metric}"]`).getByTestId("metric-chart");

  await step("opening / lands on the projects page", async () => {
    const page = await open("/");
    await until(() => new URL(page.url()).pathname === "/projects", "redirect to /projects");
    await seeText(page, "Projects");
    await seeText(page, "View and monitor your ML experiments");
    await page.close();
  });

  await step("projects page lists every project as a card with its run count", async () => {
    const page = await open("/projects");
    await until(async () => (await page.getByTestId("project-card").count()) === 4, "four project cards");
    const cards = await page.getByTestId("project-card").evaluateAll((els) =>
      els.map((a) => ({ href: a.getAttribute("href"), text: a.textContent })),
    );
    const bySlug = Object.fromEntries(cards.map((c) => [c.href, c.text]));
    assert(bySlug["/projects/solo"]?.includes("1 run") && !bySlug["/projects/solo"].includes("1 runs"), "solo shows 1 run");
    assert(bySlug["/projects/vision"]?.includes("7 runs"), "vision shows 7 runs");
    assert(bySlug["/projects/tuning"]?.includes("25 runs"), "tuning counts its run folders, not .sweeps: 25 runs");
    assert(!cards.some((c) => c.text.includes("Cloud")), "no Cloud badge for local projects");
    assert(cards.every((c) => /just now|ago/.test(c.text)), "relative last-updated time on every card");
    await page.close();
  });

  await step("header link returns to /projects inside the application", async () => {
    const page = await open(`/runs/${ids["resnet-baseline"]}`);
    await seeText(page, "resnet-baseline");
    await page.evaluate(() => (window.__sameDocument = true));
    await page.getByRole("link", { name: "orvik" }).click();
    await seeText(page, "View and monitor your ML experiments");
    assert(await page.evaluate(() => window.__sameDocument === true), "no page reload");
    await page.close();
  });

  await step("project page shows the runs table with statuses, tags, durations and links", async () => {
    const page = await open("/projects/vision");
    await seeText(page, "7 runs");
    await tab(page, "Runs (7)").waitFor();
    await tab(page, "Sweeps (0)").waitFor();
    const header = await runsTable(page).locator("thead th").allTextContents();
    equal(header, ["", "Name", "Status", "Tags", "Started", "Duration"], "columns");
    const row = (id) => runsTable(page).locator(`tr[data-run-id="${id}"]`);
    const base0 = await row(ids["resnet-baseline"]).innerText();
    for (const t of ["resnet-baseline", "main", "Completed", "baseline", "resnet", "imagenet", "+2", "5h ago", "1h 2m"])
      assert(base0.includes(t), `baseline row shows ${t}: ${base0}`);
    assert((await row(ids["resnet-wide"]).innerText()).includes("Failed"), "Failed badge");
    assert((await row(ids["resnet-wide"]).innerText()).includes("2m 0s"), "119.6 s reads 2m 0s");
    assert((await row(ids["resnet-deep"]).innerText()).includes("Aborted"), "Aborted badge");
    assert((await row(ids["vit-small"]).innerText()).includes("Canceled"), "Canceled badge");
    const live = await row(ids["live-run"]).innerText();
    assert(live.includes("Running") && live.includes("Running..."), `running run: ${live}`);
    const bare = await row(ids["bare-run"]).innerText();
    assert(bare.includes("stopped") && bare.trim().endsWith("-"), `unknown status shown as its text, no duration: ${bare}`);
    equal(
      await row(ids["resnet-baseline"]).getByRole("link").getAttribute("href"),
      `/runs/${ids["resnet-baseline"]}`,
      "run link",
    );
    assert(!(await page.getByTestId("project-counts").innerText()).includes("sweep"), "no sweep count without sweeps");
    await page.close();
  });

  await step("selecting runs: one run asks for more beside a narrowed table, two offer Compare, the header box selects and clears all", async () => {
    const page = await open("/projects/vision");
    await seeText(page, "7 runs");
    await runsTable(page).locator(`tr[data-run-id="${ids["resnet-wide"]}"] input`).check();
    await seeText(page, "1 selected");
    await seeText(page, "Select at least 2 runs to compare");
    await seeText(page, "Run Comparison");
    equal(await runsTable(page).locator("thead th:visible").allTextContents(), ["", "Name", "Status"], "narrow columns beside the comparison");
    equal(await page.getByRole("link", { name: "Compare" }).count(), 0, "no Compare for one run");
    const all = page.getByRole("checkbox", { name: "Select all runs" });
    await all.check();
    await seeText(page, "7 selected");
    assert(await all.isChecked(), "header box ticked when every run is selected");
    await page.getByRole("link", { name: "Compare" }).waitFor();
    await all.click();
    await until(async () => (await page.getByTestId("selected-count").count()) === 0, "selection cleared");
    equal(await page.getByTestId("run-comparison").count(), 0, "no comparison without a selection");
    equal(await runsTable(page).locator("thead th").allTextContents(), ["", "Name", "Status", "Tags", "Started", "Duration"], "wide columns");
    await page.close();
  });

  await step("inline comparison of two runs: a quarter-width table, metric picker, the chart and its legend note; Clear", async () => {
    const page = await open("/projects/vision");
    await seeText(page, "7 runs");
    const pick = async () => {
      for (const n of ["resnet-baseline", "resnet-wide"]) await runsTable(page).locator(`tr[data-run-id="${ids[n]}"] input`).check();
      await seeText(page, "2 selected");
    };
    await pick();
    const panel = page.getByTestId("run-comparison");
    await metricPicker(panel).selectOption("train/loss");
    const chart = panel.getByTestId("comparison-chart");
    await chart.locator("canvas").waitFor();
    await seeText(page, "Click on a run in the legend to highlight it");
    const names = Object.fromEntries(Object.entries(ids).map(([n, id]) => [id, n]));
    const order = (await runsTable(page).locator("tbody tr[data-run-id]").evaluateAll((rows) => rows.map((r) => r.dataset.runId)))
      .filter((id) => id === ids["resnet-baseline"] || id === ids["resnet-wide"]);
    equal(await panel.getByTestId("chart-legend").getByRole("button").allTextContents(), order.map((id) => names[id]), "legend in table order");
    const [table, beside] = [await runsTable(page).boundingBox(), await panel.boundingBox()];
    assert(table.width >= 280 && table.width < beside.width / 2 && beside.x > table.x + table.width, `table ${table.width} px beside the panel at ${beside.x}`);
    const href = await page.getByRole("link", { name: "Compare" }).getAttribute("href");
    equal(href, `/projects/vision/compare?runs=${order.join(",")}`, "Compare link");
    await page.getByRole("button", { name: "Clear", exact: true }).click();
    await until(async () => (await page.getByTestId("selected-count").count()) === 0, "selection cleared");
    await pick();
    await chart.locator("canvas").waitFor();
    assert((await metricPicker(panel).inputValue()) !== "train/loss", "the chosen metric forgotten after Clear");
    equal(page.errors, [], "page errors");
    await page.close();
  });

  await step("comparison of five runs: metric picker, chart, legend highlight, hover tooltip", async () => {
    const page = await open("/projects/vision");
    await seeText(page, "7 runs");
    for (const n of ["resnet-baseline", "resnet-wide", "resnet-deep", "vit-small", "vit-base"])
      await runsTable(page).locator(`tr[data-run-id="${ids[n]}"] input`).check();
    await seeText(page, "5 selected");
    await page.getByRole("link", { name: "Compare" }).click();
    await until(() => new URL(page.url()).pathname === "/projects/vision/compare", "the compare page");
    equal(new URL(page.url()).searchParams.get("runs").split(",").length, 5, "five runs in the address");
    await until(async () => (await metricPicker(page).locator("option").allTextContents()).length === 3, "three metrics to pick");
    equal(await metricPicker(page).locator("option").allTextContents(), ["précision", "val accuracy", "train/loss"], "metrics, plain names first");
    await page.evaluate(() => performance.clearMeasures("ovk-chart-draw"));
    await metricPicker(page).selectOption("train/loss");
    const chart = page.getByTestId("comparison-chart");
    await chart.locator("canvas").waitFor();
    await seeText(page, "Click on a run in the legend to highlight it");
    const draw = await until(
      () => page.evaluate(() => performance.getEntriesByName("ovk-chart-draw").at(-1)?.duration),
      "the chart's draw measure",
    );
    console.log(`     perf: comparison chart (5 runs x 1,000 points) drawn in ${draw.toFixed(1)} ms`);

    const legend = page.getByTestId("chart-legend").getByRole("button");
    equal(await legend.count(), 5, "legend entries");
    const first = legend.filter({ hasText: "vit-base" });
    await first.click();
    equal(await first.getAttribute("aria-pressed"), "true", "highlighted after one click");
    assert((await first.getAttribute("class")).includes("underline"), "highlighted name underlined");
    await first.click();
    equal(await first.getAttribute("aria-pressed"), "false", "highlight removed by a second click");

    const over = chart.locator(".u-over");
    const box = await over.boundingBox();
    await page.mouse.move(box.x + box.width * 0.3, box.y + box.height / 2);
    const tip = chart.getByRole("tooltip");
    await tip.waitFor({ state: "visible" });
    const text = await tip.textContent();
    assert(/^Step \d+/.test(text), `tooltip header: ${text}`);
    for (const n of ["resnet-baseline", "resnet-wide", "resnet-deep", "vit-small", "vit-base"])
      assert(text.includes(`${n}:`), `tooltip lists ${n}: ${text}`);
    // Hover update time: synchronous handling of pointer moves until the tooltip shows the new row.
    const hover = await over.evaluate((el) => {
      const r = el.getBoundingClientRect();
      const tipEl = el.querySelector('[role="tooltip"]');
      const times = [];
      for (let i = 0; i < 50; i++) {
        const x = r.left + r.width * (0.1 + 0.8 * (i / 49));
        const before = tipEl.textContent;
        const t = performance.now();
        el.dispatchEvent(new MouseEvent("mousemove", { clientX: x, clientY: r.top + r.height / 2, bubbles: true }));
        const changed = tipEl.textContent !== before;
        times.push({ ms: performance.now() - t, changed });
      }
      const ms = times.filter((x) => x.changed).map((x) => x.ms).sort((a, b) => a - b);
      return { updates: ms.length, median: ms[Math.floor(ms.length / 2)], max: ms.at(-1) };
    });
    console.log(
      `     perf: hover update ${hover.median?.toFixed(2)} ms median, ${hover.max?.toFixed(2)} ms max over ${hover.updates} moves`,
    );
    assert(hover.updates > 10, "the tooltip follows the pointer");
    await page.mouse.move(box.x + box.width / 2, box.y - 60);
    await tip.waitFor({ state: "hidden" });
    await page.close();
  });

  await step("comparison toggles: time x axis and log y scale redraw the chart", async () => {
    const page = await open(`/projects/vision/compare?runs=${ids["resnet-baseline"]},${ids["resnet-wide"]}`);
    await page.getByTestId("comparison-chart").locator("canvas").waitFor();
    await page.getByRole("button", { name: "Time", exact: true }).click();
    await page.getByRole("button", { name: "Log", exact: true }).click();
    equal(await page.getByRole("button", { name: "Log", exact: true }).getAttribute("aria-pressed"), "true", "Log active");
    const chart = page.getByTestId("comparison-chart");
    const box = await chart.locator(".u-over").boundingBox();
    await page.mouse.move(box.x + box.width * 0.5, box.y + box.height / 2);
    const text = await chart.getByRole("tooltip").textContent();
    assert(/^\d+(\.\d)?[smh]/.test(text), `time-mode tooltip header: ${text}`);
    await page.close();
  });

  // The tuning trials by name: trial-r has lr [0.1, 0.01, 0.001, 0.0003, 0.00005][r % 5] and optimizer adam or sgd by r % 2.
  const trials = Object.fromEntries(
    ((await (await fetch(`${base}/api/v1/projects/tuning/runs?limit=100`)).json()) ?? []).map((r) => [r.name, r.id]),
  );
  const filterField = (page) => page.getByTestId("run-filter");
  const shownRuns = (page) => runsTable(page).locator("tbody tr[data-run-id]");

  await step("filter: the expression goes to the address, the count shows, a reload keeps both", async () => {
    const page = await open("/projects/tuning");
    await seeText(page, "25 runs · 2 sweeps");
    await filterField(page).fill("config.optimizer = sgd and config.lr < 0.01");
    await until(() => new URL(page.url()).searchParams.get("q") === "config.optimizer = sgd and config.lr < 0.01", "q in the address");
    await seeText(page, "7 matching runs");
    await until(async () => (await shownRuns(page).count()) === 7, "seven rows");
    await page.reload();
    equal(await filterField(page).inputValue(), "config.optimizer = sgd and config.lr < 0.01", "filter after reload");
    await seeText(page, "7 matching runs");
    await until(async () => (await shownRuns(page).count()) === 7, "seven rows after reload");
    await seeText(page, "25 runs · 2 sweeps");
    await page.close();
  });

  await step("filter: a bad expression shows the server's message under the field", async () => {
    const page = await open("/projects/tuning");
    await seeText(page, "25 runs · 2 sweeps");
    const refused = page.waitForResponse((r) => r.url().includes("filter=") && r.status() === 400);
    await filterField(page).fill("config.lr <");
    const { error } = await (await refused).json();
    assert(typeof error === "string" && error !== "", `the server's message: ${error}`);
    await until(async () => (await page.getByTestId("filter-error").textContent()) === error, "the message under the field");
    equal(await filterField(page).getAttribute("aria-invalid"), "true", "field marked invalid");
    await page.close();
  });

  await step("columns: a metric's min column from the picker, sorted by the server on a header click", async () => {
    const page = await open("/projects/tuning");
    await seeText(page, "25 runs · 2 sweeps");
    await page.getByRole("button", { name: "Columns" }).click();
    await page.getByRole("button", { name: "val_loss min" }).click();
    await page.keyboard.press("Escape");
    await until(() => new URL(page.url()).searchParams.getAll("col").includes("min(val_loss)"), "the column in the address");
    const values = () => runsTable(page).locator('td[data-column="min(val_loss)"]').allTextContents();
    await until(async () => (await values()).length === 25 && (await values()).every((v) => v !== "-"), "the column's values");
    const header = runsTable(page).locator('th[data-sort-key="min(val_loss)"]');
    const sorted = async (desc) => {
      const v = (await values()).map(Number);
      return v.length === 25 && v.every((x, i) => i === 0 || (desc ? v[i - 1] >= x : v[i - 1] <= x));
    };
    await header.getByRole("button").click();
    await until(() => sorted(false), "ascending by min(val_loss)");
    equal(await header.getAttribute("aria-sort"), "ascending", "indicator");
    await header.getByRole("button").click();
    await until(() => sorted(true), "descending by min(val_loss)");
    equal(new URL(page.url()).searchParams.get("sort"), "-min(val_loss)", "sort in the address");
    await page.reload();
    await until(() => sorted(true), "the same view after a reload");
    await page.close();
  });

  await step("compare: changed config keys, all keys on request, each metric's values per run", async () => {
    const page = await open(`/projects/tuning/compare?runs=${trials["trial-0"]},${trials["trial-1"]}`);
    const keys = () => page.getByTestId("config-diff").locator("tbody tr").evaluateAll((rows) => rows.map((r) => r.dataset.key));
    await until(async () => JSON.stringify(await keys()) === JSON.stringify(["batch_size", "lr", "optimizer"]), "changed keys");
    const lr = await page.getByTestId("config-diff").locator('tr[data-key="lr"]').innerText();
    assert(lr.includes("0.1") && lr.includes("0.01"), `lr values: ${lr}`);
    await page.getByText("Show all keys").click();
    await until(async () => JSON.stringify(await keys()) === JSON.stringify(["batch_size", "lr", "momentum", "optimizer", "warmup"]), "all keys");
    const metric = await page.getByTestId("metrics-diff").locator('tr[data-metric="val_loss"]').innerText();
    assert(/^val_loss\s+[\d.]+\s+[\d.]+ – [\d.]+\s+[\d.]+\s+[\d.]+ – [\d.]+$/.test(metric.trim()), `val_loss latest, min and max: ${metric}`);
    await page.getByTestId("comparison-chart").locator("canvas").waitFor();
    await page.close();
  });

  await step("compare: group by a config key draws one line and band per group, with run counts", async () => {
    const four = ["trial-0", "trial-1", "trial-2", "trial-3"].map((n) => trials[n]).join(",");
    const page = await open(`/projects/tuning/compare?runs=${four}`);
    await page.getByTestId("comparison-chart").locator("canvas").waitFor();
    await page.getByLabel("Group by").selectOption("config.optimizer");
    await page.getByTestId("grouped-chart").locator("canvas").waitFor();
    const legend = () => page.getByTestId("chart-legend").getByRole("button").allTextContents();
    await until(async () => JSON.stringify(await legend()) === JSON.stringify(["optimizer=adam (2 runs)", "optimizer=sgd (2 runs)"]), "group legend");
    await page.getByRole("button", { name: "±1 SD" }).click();
    const box = await page.getByTestId("grouped-chart").locator(".u-over").boundingBox();
    await page.mouse.move(box.x + box.width * 0.5, box.y + box.height / 2);
    const tip = await page.getByTestId("grouped-chart").getByRole("tooltip").textContent();
    assert(tip.includes("optimizer=adam (2 runs):") && tip.includes("optimizer=sgd (2 runs):"), `tooltip: ${tip}`);
    equal(new URL(page.url()).searchParams.get("group"), "config.optimizer", "grouping in the address");
    await page.close();
  });

  await step("sweeps tab of a project lists its sweeps with links", async () => {
    const page = await open("/projects/tuning");
    await seeText(page, "25 runs · 2 sweeps");
    await tab(page, "Sweeps (2)").click();
    const table = page.getByTestId("sweeps-table");
    await table.waitFor();
    equal(
      await table.locator("thead th").allTextContents(),
      ["Name", "Method", "Status", "Metric", "Runs", "Best Value", "Started", ""],
      "sweep columns",
    );
    const text = await table.innerText();
    for (const t of ["lr search", "random", "running", "val_loss (minimize)", "25/30", "0.1235", "grid search", "completed", "val_loss (maximize)"])
      assert(text.includes(t), `sweeps table shows ${t}`);
    equal(await table.getByRole("link", { name: "lr search", exact: true }).getAttribute("href"), "/sweeps/sweep-random", "sweep link");
    await page.close();
  });

  await step("run page: header, latest values, metric charts with /, spaces and non-ASCII names", async () => {
    const page = await open(`/runs/${ids["resnet-baseline"]}`);
    await seeText(page, "resnet-baseline");
    equal(await page.getByRole("link", { name: "Back to vision" }).getAttribute("href"), "/projects/vision", "back to the run's project");
    equal(await page.getByTestId("run-identity").innerText(), `Project vision\nID ${ids["resnet-baseline"]}`, "project and id");
    await seeText(page, "Started 5h ago");
    await seeText(page, "1h 2m");
    const latest = await page.getByTestId("latest-values").innerText();
    for (const t of ["précision", "train/loss", "val accuracy"]) assert(latest.includes(t), `latest value card ${t}`);
    for (const t of ["Metrics", "Config", "Continuations (2)", "System"]) await tab(page, t).waitFor();
    for (const m of ["train/loss", "val accuracy", "précision"]) {
      await page.getByRole("heading", { name: m, exact: true }).waitFor();
      await chartOf(page, m).locator("canvas").waitFor();
    }
    await page.getByRole("slider", { name: "Smoothing" }).fill("0.5");
    equal(await page.getByTestId("smoothing-value").innerText(), "0.50", "smoothing value");
    await chartOf(page, "train/loss").locator(".u-over").hover();
    const tip = await chartOf(page, "train/loss").getByRole("tooltip").textContent();
    assert(/Step \d+/.test(tip) && tip.includes("Value: ") && tip.includes("Smoothed: "), `tooltip: ${tip}`);
    assert(!(await page.getByText("Live").count()), "no Live marker on a finished run");
    equal(page.errors, [], "page errors");
    await page.close();
  });

  await step("run page tabs: config, continuations with their change list, system details", async () => {
    const page = await open(`/runs/${ids["resnet-baseline"]}`);
    await tab(page, "Config").click();
    await seeText(page, "Hyperparameters");
    assert((await page.locator("pre").innerText()).includes('  "batch_size": 64'), "config as indented JSON");
    await tab(page, "Continuations (2)").click();
    await seeText(page, "Continuation 1");
    await seeText(page, "Continuation 2");
    const first = page.getByTestId("continuation").first();
    const text = await first.innerText();
    for (const t of ["Step 300", "Note:", "Lowered the learning rate", "Config Changes", "tune", "fedcba9"])
      assert(text.includes(t), `first continuation shows ${t}: ${text}`);
    equal(
      await first.locator("[data-change]").evaluateAll((els) => els.map((e) => `${e.dataset.change}:${e.innerText.replace(/\s+/g, " ")}`)),
      ["removed:dropout 0.2", "modified:X 0.1 → 0.01", "added:Y = 32"],
      "change list",
    );
    assert((await page.getByTestId("continuation").nth(1).innerText()).includes("No config changes"), "unchanged config");
    await tab(page, "System").click();
    await seeText(page, "Git Info");
    await seeText(page, "System Info");
    const sys = await page.locator("main").innerText();
    for (const t of ["Branch", "main", "Commit", "0123456", "Dirty", "Yes", "Message", "Tune the schedule", "Host", "gpu-box", "OS", "Python", "3.11.4", "CPUs", "32", "Memory", "125.7 GB", "GPUs", "NVIDIA A100 80GB"])
      assert(sys.includes(t), `system tab shows ${t}`);
    await page.close();
  });

  await step("run page continuation markers are drawn in both x modes", async () => {
    const page = await open(`/runs/${ids["resnet-baseline"]}`);
    const canvas = chartOf(page, "train/loss").locator("canvas");
    await canvas.waitFor();
    // The marker colour #888 appears on the canvas at the continuation's x.
    const grey = () =>
      canvas.evaluate((c) => {
        const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
        let n = 0;
        for (let i = 0; i < d.length; i += 4) if (d[i] === 0x88 && d[i + 1] === 0x88 && d[i + 2] === 0x88 && d[i + 3] === 255) n++;
        return n;
      });
    assert((await until(grey, "marker pixels")) > 50, "step mode marker");
    await page.getByRole("button", { name: "Time", exact: true }).click();
    await page.waitForTimeout(300);
    assert((await until(grey, "marker pixels in time mode")) > 50, "time mode marker");
    await page.close();
  });

  await step("a run without metrics, config or host details shows its empty states", async () => {
    const page = await open(`/runs/${ids["bare-run"]}`);
    await seeText(page, "bare-run");
    await seeText(page, "stopped");
    await seeText(page, "No metrics logged yet");
    assert(!(await page.getByTestId("latest-values").count()), "no latest value cards");
    assert(!(await page.getByRole("tab", { name: /Continuations/ }).count()), "no continuations tab");
    await tab(page, "Config").click();
    await seeText(page, "No configuration logged");
    await tab(page, "System").click();
    await seeText(page, "No system information recorded");
    const cards = (await page.getByText("Git Info", { exact: true }).count()) + (await page.getByText("System Info", { exact: true }).count());
    equal(cards, 0, "host cards");
    equal(page.errors, [], "page errors");
    await page.close();
  });

  await step("a single-run chart of zero and negative values draws in log mode", async () => {
    const page = await open(`/runs/${ids["solo-run"]}`);
    await seeText(page, "59s");
    await page.getByRole("button", { name: "Log", exact: true }).click();
    await chartOf(page, "penalty").locator("canvas").waitFor();
    assert(!(await page.getByText("No data points").count()), "points drawn");
    await page.close();
  });

  await step("a running run's page picks up new samples and keeps refreshing", async () => {
    const page = await open(`/runs/${ids["live-run"]}`);
    await seeText(page, "Live");
    await chartOf(page, "loss").locator("canvas").waitFor();
    const now = Math.floor(Date.now() / 1000);
    const rows = [];
    for (let i = 20; i < 30; i++) rows.push(["loss", i, 0.001, now + i]);
    const seen = page.waitForResponse(
      async (r) => r.url().includes(`/runs/${ids["live-run"]}/metrics/loss`) && (await r.json()).points?.at(-1)?.step === 29,
      { timeout: 30000 },
    );
    appendSamples(fixture.liveDb, rows);
    await seen;
    await until(async () => (await page.getByTestId("latest-values").innerText()).includes("0.0010"), "latest value card update");
    await page.close();
  });

  await step("a long running run: the chart shows every step and the spike, zooms into steps and back", async () => {
    const { long } = fixture;
    const page = await context.newPage();
    page.errors = [];
    page.on("pageerror", (e) => page.errors.push(e.message));
    await page.addInitScript(recordCanvasText);
    const series = (r) => r.url().includes(`/runs/${long.id}/metrics/loss?`);
    const firstLoad = page.waitForResponse(series);
    await page.goto(`${base}/runs/${long.id}`);
    const whole = await firstLoad;
    equal(new URL(whole.url()).search, "?downsample=minmax&max_points=1000", "whole-run request");
    const { points } = await whole.json();
    equal(points.at(-1).step, long.lastStep, "the answer's last step");
    assert(points.some((p) => p.step === long.spikeStep && p.value === long.spikeValue), "the answer holds the spike");

    const chart = chartOf(page, "loss");
    const canvas = chart.locator("canvas");
    await canvas.waitFor();
    const wholeTicks = ["5.0K", "10.0K", "15.0K", "20.0K", "25.0K", "30.0K", "35.0K", "40.0K", "45.0K", "50.0K"];
    const shown = await until(async () => {
      const l = await axisLabels(canvas);
      return JSON.stringify(l.x) === JSON.stringify(wholeTicks) && l;
    }, "whole-run step ticks");
    assert(Math.max(...shown.y.map(Number)) > long.spikeValue / 2, `y axis reaches the spike: ${shown.y}`);

    // Drag across 75%..85% of the plot; the zoomed load is held to see the old data stay meanwhile.
    let release;
    const held = new Promise((r) => (release = r));
    await page.route(/min_step=/, async (route) => {
      await held;
      await route.fallback();
    });
    await canvas.evaluate((c) => (c.dataset.kept = "yes"));
    const zoomLoad = page.waitForResponse((r) => series(r) && r.url().includes("min_step="));
    const box = await chart.locator(".u-over").boundingBox();
    await page.mouse.move(box.x + box.width * 0.75, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.85, box.y + box.height / 2, { steps: 5 });
    await page.mouse.up();
    await page.getByRole("button", { name: "Reset zoom" }).waitFor();
    const zoomedTicks = (l) => l.x.length >= 3 && l.x.every((t) => /^(3[6-9]|4[0-3])\.\dK$/.test(t));
    // The zoom's ticks are drawn while its load is still held: the old data stays, at the zoom.
    await until(async () => zoomedTicks(await axisLabels(canvas)), "ticks of the zoom before its data");
    release();
    const zoomed = await zoomLoad;
    const q = new URL(zoomed.url()).searchParams;
    const [lo, hi] = [Number(q.get("min_step")), Number(q.get("max_step"))];
    equal(q.get("downsample"), "minmax", "zoomed request downsampling");
    assert(lo > 35_000 && lo < 39_000 && hi > 41_000 && hi < 45_000, `zoomed steps ${lo}..${hi}`);
    const detail = (await zoomed.json()).points;
    assert(detail.some((p) => p.step === long.spikeStep && p.value === long.spikeValue), "the zoomed answer holds the spike");
    equal(await canvas.evaluate((c) => c.dataset.kept), "yes", "the same canvas after zooming");

    await page.getByRole("button", { name: "Reset zoom" }).click();
    await until(async () => JSON.stringify((await axisLabels(canvas)).x) === JSON.stringify(wholeTicks), "whole-run ticks again");
    equal(await page.getByRole("button", { name: "Reset zoom" }).count(), 0, "no reset button at the whole run");

    // A new sample: the whole-run load refreshes and reaches it.
    const newest = page.waitForResponse(
      async (r) => series(r) && !r.url().includes("min_step=") && (await r.json()).points.at(-1)?.step === long.lastStep + 1,
    );
    appendSamples(fixture.longDb, [["loss", long.lastStep + 1, 0.5, Math.floor(Date.now() / 1000)]]);
    await newest;
    equal(page.errors, [], "page errors");
    await page.close();
  });

  await step("a completed run's page stops polling after its first load", async () => {
    const page = await open(`/runs/${ids["resnet-baseline"]}`);
    await page.getByTestId("metric-chart").locator("canvas").first().waitFor();
    await page.waitForTimeout(1000);
    const calls = [];
    page.on("request", (r) => r.url().includes("/api/") && calls.push(r.url()));
    await page.waitForTimeout(7000);
    equal(calls, [], "API requests after the first load");
    await page.close();
  });

  await step("sweep page: header, best run, stats, paged runs table", async () => {
    const page = await open("/sweeps/sweep-random");
    await seeText(page, "lr search");
    const main = () => page.locator("main").innerText();
    for (const t of ["random search", "minimize val_loss", "25/30 runs", "Started 5h ago", "Stop Sweep", "Best Run", "trial-7", "val_loss: 0.123457", "Total Runs", "Best val_loss", "0.1235", "Parameters", "Duration", "Running..."])
      assert((await main()).includes(t), `sweep page shows ${t}`);
    equal(await page.getByTestId("best-run").getByRole("link").getAttribute("href"), `/runs/${ids["best-trial"]}`, "best run link");
    const best = await page.getByTestId("best-run").innerText();
    // The server writes configuration keys in ascending order; the card shows the first three.
    assert(best.includes("batch_size: 64") && best.includes("lr: 0.001") && best.includes("momentum: 0.9"), `best config: ${best}`);
    const summaryLine = page.getByTestId("page-summary");
    equal(await summaryLine.innerText(), "Showing 1-10 of 25 runs", "first page");
    const prev = page.getByRole("button", { name: "Previous" });
    const next = page.getByRole("button", { name: "Next" });
    assert(await prev.isDisabled(), "Previous disabled on the first page");
    await next.click();
    equal(await summaryLine.innerText(), "Showing 11-20 of 25 runs", "second page");
    await next.click();
    equal(await summaryLine.innerText(), "Showing 21-25 of 25 runs", "third page");
    assert(await next.isDisabled(), "Next disabled on the last page");
    await prev.click();
    await prev.click();
    const tinted = page.locator("tr[data-best]");
    assert((await tinted.innerText()).includes("trial-7"), "best run row tinted");
    const row = await page.getByTestId("sweep-runs-table").locator("tbody tr").first().innerText();
    assert(row.includes("lr=0.1") && row.includes("optimizer=adam") && row.includes("Completed"), `run row: ${row}`);
    await page.close();
  });

  await step("sweep page at phone width: short run names stay whole, the table scrolls sideways", async () => {
    const page = await open("/sweeps/sweep-random", { width: 390 });
    const table = page.getByTestId("sweep-runs-table");
    await table.locator("tbody a").first().waitFor();
    const lines = await table.locator("tbody a").evaluateAll((links) => links.map((a) => `${a.textContent}:${a.getClientRects().length}`));
    equal(lines.filter((l) => !l.endsWith(":1")), [], "names on more than one line");
    const [scroll, client] = await table.evaluate((t) => [t.parentElement.scrollWidth, t.parentElement.clientWidth]);
    assert(scroll > client, `sideways scroll: ${scroll} in ${client}`);
    await page.close();
  });

  await step("sweep page tabs: comparison, parameter scatter, configuration", async () => {
    const page = await open("/sweeps/sweep-random");
    await seeText(page, "lr search");
    await tab(page, "Metrics").click();
    await page.getByTestId("comparison-chart").locator("canvas").waitFor({ timeout: 60000 });
    equal(await page.getByTestId("chart-legend").getByRole("button").count(), 25, "one legend entry per run");
    await tab(page, "Parameters").click();
    await seeText(page, "Parameter vs val_loss");
    await seeText(page, "Select a parameter to visualize");
    await page.getByRole("button", { name: "lr", exact: true }).click();
    await page.getByTestId("scatter-chart").locator("canvas").waitFor();
    await page.getByRole("button", { name: "optimizer", exact: true }).click();
    await page.getByTestId("scatter-chart").locator("canvas").waitFor();
    await page.getByRole("button", { name: "batch_size", exact: true }).click();
    await page.getByTestId("scatter-chart").locator("canvas").waitFor();
    const space = await page.locator("main").innerText();
    for (const t of ["Search Space", "Range / Values", "log_uniform", "[0.00001, 0.1]", "categorical", "adam, sgd"])
      assert(space.includes(t), `search space shows ${t}`);
    await tab(page, "Config").click();
    const cfg = await page.locator("main").innerText();
    for (const t of ["Sweep Configuration", "Max Runs", "30", "Early Stopping", "median", "Min Steps", "Warmup Runs", "Static Config", '"epochs": 10'])
      assert(cfg.includes(t), `config tab shows ${t}`);
    equal(page.errors, [], "page errors");
    await page.close();
  });

  /** Whether every label is a power of ten or its 2× or 5×, no label repeats, and there are at least `least`. */
  const roundLogLabels = (labels, least) => {
    const mantissa = (t) => Number((Number(t) / 10 ** Math.floor(Math.log10(Number(t)))).toPrecision(6));
    return labels.length >= least && new Set(labels).size === labels.length && labels.every((t) => [1, 2, 5].includes(mantissa(t)));
  };

  await step("log axes tick at powers of ten and their 2× and 5×: a log-scaled parameter, a metric in log mode", async () => {
    const page = await context.newPage();
    await page.addInitScript(recordCanvasText);
    await page.goto(`${base}/sweeps/sweep-random`);
    await seeText(page, "lr search");
    const stat = await page.getByTestId("sweep-stats").innerText();
    assert(/Parameters\s+3/.test(stat), `parameters counted as the search space lists them: ${stat}`);
    const badges = await page.getByTestId("sweep-runs-table").locator("tbody tr").first().locator("td").nth(2).innerText();
    equal(badges.split(/\s+/).map((b) => b.split("=")[0]), ["lr", "optimizer", "batch_size"], "a run's searched parameters");
    await tab(page, "Parameters").click();
    for (const [param, log] of [["lr", true], ["batch_size", false]]) {
      await page.getByRole("button", { name: param, exact: true }).click();
      const canvas = page.getByTestId("scatter-chart").locator("canvas");
      await canvas.waitFor();
      const l = await until(async () => (await axisLabels(canvas)).x.length && axisLabels(canvas), `${param} axis`);
      assert(!log || roundLogLabels(l.x, 4), `${param} on a log axis: ${l.x}`);
      for (const axis of [l.x, l.y]) equal(new Set(axis).size, axis.length, `${param}: labels that repeat in ${axis}`);
    }
    await page.goto(`${base}/runs/${ids["resnet-baseline"]}`);
    await page.getByRole("button", { name: "Log", exact: true }).click();
    const canvas = chartOf(page, "train/loss").locator("canvas");
    await canvas.waitFor();
    await until(async () => roundLogLabels((await axisLabels(canvas)).y, 2), "round log ticks on train/loss").catch(async (e) => {
      throw new Error(`${e.message}: ${(await axisLabels(canvas)).y}`);
    });
    await page.close();
  });

  await step("a failed stop changes nothing on the page", async () => {
    const page = await context.newPage();
    let posts = 0;
    await page.route("**/api/v1/sweeps/sweep-random/stop", (route) => {
      posts++;
      route.fulfill({ status: 500, contentType: "application/json", body: '{"error":"Failed to stop sweep"}' });
    });
    await page.goto(`${base}/sweeps/sweep-random`);
    const button = page.getByRole("button", { name: "Stop Sweep" });
    await button.click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Stop", exact: true }).click();
    await until(() => posts === 1, "the stop request");
    await page.waitForTimeout(1000);
    assert(await button.isEnabled(), "button back after the failure");
    await seeText(page, "running");
    assert(!(await page.getByText("Failed to stop sweep").count()), "server error text not shown");
    equal(JSON.parse(readFileSync(fixture.sweepFile, "utf8")).status, "running", "stored status unchanged");
    await page.close();
  });

  await step("the sweep page's Back button returns to the page it came from", async () => {
    const page = await open("/projects/tuning");
    await tab(page, "Sweeps (2)").click();
    await page.getByRole("link", { name: "grid search", exact: true }).click();
    await seeText(page, "grid search");
    await page.getByRole("button", { name: "Back" }).click();
    await until(() => new URL(page.url()).pathname === "/projects/tuning", "back on the project page");
    await page.close();
  });

  await step("Stop Sweep marks the sweep stopped on the page and on disk", async () => {
    const page = await open("/sweeps/sweep-random");
    // Hold the stop request for a moment to see the button disabled while it is pending.
    await page.route("**/api/v1/sweeps/sweep-random/stop", async (route) => {
      await new Promise((r) => setTimeout(r, 1500));
      await route.continue();
    });
    let posts = 0;
    page.on("request", (r) => r.method() === "POST" && posts++);
    const button = page.getByRole("button", { name: "Stop Sweep" });
    const ask = page.getByRole("alertdialog");
    await button.click();
    assert((await ask.innerText()).includes("Stop the sweep lr search?"), `confirmation: ${await ask.innerText()}`);
    await ask.getByRole("button", { name: "Cancel" }).click();
    equal([await ask.count(), posts], [0, 0], "cancelled: no dialog, no request");
    await button.click();
    await ask.getByRole("button", { name: "Stop", exact: true }).click();
    await until(() => button.isDisabled(), "the button disabled while the request is pending");
    await seeText(page, "stopped");
    await until(async () => (await button.count()) === 0, "the button to disappear");
    assert(!(await page.locator("main").innerText()).includes("Running..."), "the duration no longer says Running...");
    const stored = JSON.parse(readFileSync(fixture.sweepFile, "utf8"));
    equal(stored.status, "stopped", "stored status");
    equal(stored.extra_key, "kept", "other keys kept");
    await page.close();
  });

  await step("unknown run and sweep addresses show their not-found texts", async () => {
    const page = await open("/runs/00000000-0000-0000-0000-00000000dead");
    await seeText(page, "Run not found");
    await page.goto(`${base}/sweeps/no-such-sweep`);
    await seeText(page, "Sweep not found");
    await page.close();
  });

  // Bad answers from the API, faked in the browser.
  const fake = (page, pattern, status, body) =>
    page.route(pattern, (route) =>
      route.fulfill({ status, contentType: "application/json", body: typeof body === "string" ? body : JSON.stringify(body) }),
    );

  await step("bad project lists show the empty state", async () => {
    for (const [status, body] of [
      [500, { error: "boom" }],
      [404, "404 page not found\n"],
      [200, "<html>garbage"],
      [200, { projects: null }],
      [200, {}],
      [200, null],
    ]) {
      const page = await context.newPage();
      await fake(page, "**/api/v1/projects", status, body);
      await page.goto(`${base}/projects`);
      await seeText(page, "No projects yet");
      await seeText(page, "Start logging metrics from your Python code to see them here.");
      assert((await page.locator("pre").innerText()).includes("import orvik"), "SDK sample");
      await page.close();
    }
  });

  await step("cloud projects carry a Cloud badge and link with their team", async () => {
    const page = await context.newPage();
    await fake(page, "**/api/v1/projects", 200, {
      projects: [
        { slug: "local-one", name: "local-one", run_count: 2, last_updated: new Date().toISOString(), source: "local" },
        { slug: "app/x", name: "Cloud App", run_count: 1, source: "remote", team_slug: "team a" },
        { slug: "lonely", name: "lonely", run_count: 0, source: "remote" },
      ],
    });
    await page.goto(`${base}/projects`);
    await until(async () => (await page.getByTestId("project-card").count()) === 3, "three cards");
    const cards = await page.getByTestId("project-card").evaluateAll((els) => els.map((a) => [a.getAttribute("href"), a.textContent]));
    equal(cards.map((c) => c[0]), ["/projects/local-one", "/projects/app%2Fx?source=remote&team=team%20a", "/projects/lonely"], "card links");
    equal(cards.map((c) => c[1].includes("Cloud")), [false, true, true], "Cloud badges");
    assert(cards[2][1].includes("0 runs") && cards[1][1].includes("1 run"), "run counts");
    await page.close();
  });

  await step("a cloud project page asks for its runs and sweeps with source and team", async () => {
    const page = await context.newPage();
    const asked = [];
    await page.route("**/api/v1/projects/app/runs*", (route) => {
      asked.push(route.request().url());
      route.fulfill({ status: 200, contentType: "application/json", body: "[]" });
    });
    await page.route("**/api/v1/projects/app/sweeps*", (route) => {
      asked.push(route.request().url());
      route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify([{ id: "s 1", name: "cloud sweep", status: "odd", method: "grid", metric_name: "m", metric_goal: "maximize", run_count: 1 }]) });
    });
    await page.goto(`${base}/projects/app?source=remote&team=t1`);
    await seeText(page, "No runs in this project yet");
    await seeText(page, "Cloud");
    await tab(page, "Sweeps (1)").click();
    equal(await page.getByRole("link", { name: "cloud sweep", exact: true }).getAttribute("href"), "/sweeps/s%201?source=remote&team=t1&project=app", "cloud sweep link");
    assert(asked.some((u) => /\/projects\/app\/runs\?limit=\d+&source=remote&team=t1$/.test(u)), `runs request: ${asked}`);
    assert(asked.some((u) => u.includes("/projects/app/sweeps?limit=50&order_by=started_at&order_dir=desc&source=remote&team=t1")), `sweeps request: ${asked}`);
    await page.close();
  });

  await step("bad run lists and run answers show empty and not-found states", async () => {
    for (const body of [null, "garbage{", { runs: [] }]) {
      const page = await context.newPage();
      await fake(page, "**/api/v1/projects/vision/runs*", 200, body);
      await fake(page, "**/api/v1/projects/vision/sweeps*", 200, null);
      await page.goto(`${base}/projects/vision`);
      await seeText(page, "No runs in this project yet");
      await tab(page, "Sweeps (0)").click();
      await seeText(page, "No sweeps yet");
      await seeText(page, "Start a hyperparameter sweep with the SDK:");
      await page.close();
    }
    for (const [status, body] of [[500, { error: "x" }], [200, null], [200, "[]"], [200, "not json"]]) {
      const page = await context.newPage();
      await fake(page, `**/api/v1/runs/${ids["resnet-baseline"]}`, status, body);
      await page.goto(`${base}/runs/${ids["resnet-baseline"]}`);
      await seeText(page, "Run not found");
      await page.close();
    }
  });

  await step("bad metric and continuation answers leave the run page usable", async () => {
    const page = await context.newPage();
    page.errors = [];
    page.on("pageerror", (e) => page.errors.push(e.message));
    await fake(page, `**/api/v1/runs/${ids["resnet-baseline"]}/metrics`, 200, { metrics: null });
    await fake(page, `**/api/v1/runs/${ids["resnet-baseline"]}/metrics/latest`, 200, "oops");
    await fake(page, `**/api/v1/runs/${ids["resnet-baseline"]}/continuations`, 500, { error: "x" });
    await page.goto(`${base}/runs/${ids["resnet-baseline"]}`);
    await seeText(page, "No metrics logged yet");
    assert(!(await page.getByRole("tab", { name: /Continuations/ }).count()), "no continuations tab");
    equal(page.errors, [], "page errors");
    await page.close();

    const p2 = await context.newPage();
    await fake(p2, `**/api/v1/runs/${ids["resnet-baseline"]}/metrics/*`, 200, { points: null });
    await p2.goto(`${base}/runs/${ids["resnet-baseline"]}`);
    await seeText(p2, "No data points");
    await p2.close();
  });

  await step("bad sweep answers show the sweep's empty states", async () => {
    const page = await context.newPage();
    await fake(page, "**/api/v1/sweeps/sweep-grid/runs", 200, { runs: null });
    await page.goto(`${base}/sweeps/sweep-grid`);
    await seeText(page, "grid search");
    await tab(page, "Metrics").click();
    await seeText(page, "No runs in this sweep yet");
    await tab(page, "Config").click();
    await seeText(page, "Unlimited");
    await page.close();
    const p2 = await context.newPage();
    await fake(p2, "**/api/v1/sweeps/sweep-grid", 200, "garbage");
    await p2.goto(`${base}/sweeps/sweep-grid`);
    await seeText(p2, "Sweep not found");
    await p2.close();
  });

  await step("phone width: pages fit the screen without sideways scrolling", async () => {
    const compare = `/projects/vision/compare?runs=${ids["resnet-baseline"]},${ids["resnet-wide"]}`;
    for (const path of ["/projects", "/projects/vision", compare, `/runs/${ids["resnet-baseline"]}`, "/sweeps/sweep-grid"]) {
      const page = await open(path, { width: 390 });
      await page.locator("main h1").first().waitFor();
      await page.waitForTimeout(500);
      const wide = await page.evaluate(() => document.documentElement.scrollWidth);
      assert(wide <= 390, `${path} is ${wide} px wide at 390 px`);
      await page.close();
    }
  });

  await step("the dashboard asks no host but the server", async () => {
    equal(foreign, [], "requests to other hosts");
  });
} catch (e) {
  console.log(`FAIL setup\n     ${e?.stack ?? e}`);
  await step("setup", () => {
    throw e;
  });
}

await cleanup();
process.exit(summary() ? 1 : 0);

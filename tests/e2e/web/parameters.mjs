// Which setting mattered, against the real `ovk serve`: parallel coordinates whose brushes write the
// project's filter box (the same runs as `ovk ls --filter`), the importance table beside them, the
// sweep page's parameters, and grouped curves drawn from the server's groups in light and dark.
// usage: node parameters.mjs (env OVK, OVK_SOURCE_DIR)
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { writeRun } from "./logdir.mjs";
import { assert, equal, launch, seeText, startServer, step, summary, until } from "./harness.mjs";

const source = process.env.OVK_SOURCE_DIR ?? join(import.meta.dirname, "../../..");
const { chromium } = await import(join(source, "web/node_modules/playwright-core/index.mjs"));

const work = mkdtempSync(join(tmpdir(), "ovk-parameters-e2e-"));
const logdir = join(work, "logs");
const RUNS = 12;
const start = Math.floor(Date.now() / 1000) - 86400;
// loss falls with lr (spread over four decades); `batch size` (a key with a space) and seed are noise.
// Half the runs log every 10 steps, the others every 50, and they end at different steps.
const runs = Array.from({ length: RUNS }, (_, r) => {
  const lr = 10 ** (-5 + (4 * r) / (RUNS - 1));
  return {
    id: `00000000-7777-4444-8555-0000000000${String(r).padStart(2, "0")}`,
    name: `run-${String(r).padStart(2, "0")}`,
    config: { lr, optimizer: r % 3 === 0 ? "sgd" : "adam", "batch size": [32, 64][(r * 7) % 2], seed: (r * 37) % 11 },
    every: r % 2 ? 50 : 10,
    last: 200 + 100 * (r % 3),
    final: 2 + Math.log10(lr) / 2,
  };
});
for (const [r, run] of runs.entries()) {
  const samples = [];
  for (let s = 0; s <= run.last; s += run.every) samples.push(["loss", s, run.final + 1 / (1 + s / 50), start + r * 600 + s]);
  writeRun(
    join(logdir, "mattered", run.name),
    { id: run.id, name: run.name, project: "mattered", status: "completed", started_at: new Date((start + r * 600) * 1000).toISOString(), duration_seconds: 300 },
    { config: run.config, samples },
  );
}
mkdirSync(join(logdir, "mattered", ".sweeps", "lr-sweep"), { recursive: true });
writeFileSync(
  join(logdir, "mattered", ".sweeps", "lr-sweep", "sweep.json"),
  JSON.stringify({
    id: "lr-sweep",
    name: "lr sweep",
    status: "completed",
    method: "random",
    metric_name: "loss",
    metric_goal: "minimize",
    search_space: {
      parameters: [
        { name: "lr", type: "log_uniform", min: 1e-5, max: 0.1 },
        { name: "optimizer", type: "categorical", values: ["adam", "sgd"] },
      ],
    },
    run_count: RUNS,
    started_at: new Date(start * 1000).toISOString(),
    created_at: new Date(start * 1000).toISOString(),
    runs: runs.map((r) => ({ run_id: r.id })),
  }),
);

/** How many runs `ovk ls --filter` selects. */
function lsCount(filter) {
  const out = execFileSync(process.env.OVK, ["ls", "--logdir", logdir, "--project", "mattered", "--filter", filter], { encoding: "utf8" });
  const m = out.match(/(\d+) matching runs?/);
  assert(m, `ovk ls said: ${out}`);
  return Number(m[1]);
}

/** Waits until the runs table counts as many runs as `ovk ls --filter` selects. */
async function seeSameRuns(page, filter) {
  const want = lsCount(filter);
  await until(async () => (await page.getByTestId("filter-count").textContent()) === `${want} matching run${want === 1 ? "" : "s"}`, `${want} matching runs`);
}

/** Drags along the axis at `index` from one share of its height to another (0 top, 1 bottom). */
async function brush(page, index, from, to) {
  const box = await page.getByTestId("parallel-hit").nth(index).boundingBox();
  const x = box.x + box.width / 2;
  await page.mouse.move(x, box.y + box.height * from);
  await page.mouse.down();
  await page.mouse.move(x, box.y + box.height * to, { steps: 6 });
  await page.mouse.up();
}

let server, browser;
try {
  server = await startServer(process.env.OVK, logdir);
  for (const scheme of ["light", "dark"]) {
    browser = await launch(chromium, { colorScheme: scheme, viewport: { width: 1400, height: 1000 } });
    /** A fresh page at `path`, its page errors collected. */
    const open = async (path) => {
      const page = await browser.context.newPage();
      page.errors = [];
      page.on("pageerror", (e) => page.errors.push(e.message));
      await page.goto(server.base + path);
      return page;
    };

    await step(`${scheme}: project parameters: axes by kind, importance beside them, brushes write the filter box`, async () => {
      const page = await open("/projects/mattered");
      await page.getByRole("button", { name: "Parameters" }).click();
      const axes = page.getByTestId("parallel-axis");
      // The config keys that vary, in key order, then the metric.
      await until(async () => (await axes.count()) === 5, "five axes");
      equal(await axes.evaluateAll((g) => g.map((a) => a.dataset.kind)), ["linear", "log", "categorical", "linear", "linear"], "axis kinds");
      equal(await axes.locator("text title").first().textContent(), "batch size", "first axis");
      await seeText(page, "latest loss over 12 runs");
      const first = await page.getByTestId("importance-row").first().locator("td").first().textContent();
      equal(first, "config.lr", "most important key");

      await brush(page, 1, 0.02, 0.45);
      const filter = page.getByTestId("run-filter");
      await until(async () => /^config\.lr >= [\d.e-]+ and config\.lr <= [\d.e-]+$/.test(await filter.inputValue()), "lr range in the filter box");
      const lrFilter = await filter.inputValue();
      const matching = lsCount(lrFilter);
      assert(matching > 0 && matching < RUNS, `the brush selects some runs: ${matching}`);
      await seeSameRuns(page, lrFilter);
      await seeText(page, `${matching} of 12 runs in the selection · click an axis to clear its range`);

      await brush(page, 2, 0.6, 0.95);
      await until(async () => (await filter.inputValue()) === `${lrFilter} and config.optimizer = "adam"`, "optimizer added");
      await seeSameRuns(page, await filter.inputValue());
      const both = await filter.inputValue();
      // Over the whole axis (the drag starts above it and ends below): every size, the key in backticks.
      await brush(page, 0, 0, 1);
      await until(async () => (await filter.inputValue()) === `config.\`batch size\` >= 32 and config.\`batch size\` <= 64 and ${both}`, "quoted key");
      equal(lsCount(await filter.inputValue()), lsCount(both), "every size changes nothing");
      // A click on an axis clears its brush.
      await brush(page, 0, 0.5, 0.5);
      await until(async () => (await filter.inputValue()) === both, "brush cleared");
      equal(page.errors, [], "page errors");
      await page.close();
    });

    await step(`${scheme}: sweep parameters: its parameters as axes, importance for its metric and goal`, async () => {
      const page = await open("/sweeps/lr-sweep");
      await page.getByRole("tab", { name: "Parameters" }).click();
      await page.getByTestId("sweep-parallel").waitFor();
      const axes = page.getByTestId("parallel-axis");
      await until(async () => (await axes.count()) === 3, "three axes");
      equal(await axes.evaluateAll((g) => g.map((a) => a.dataset.kind)), ["log", "categorical", "linear"], "axis kinds");
      await seeText(page, "min loss over 12 runs");
      await page.getByTestId("parallel-legend").waitFor();
      await brush(page, 0, 0.5, 1);
      await until(async () => /^config\.lr >= /.test(await page.getByTestId("selection-filter").inputValue()), "selection as a filter");
      equal(page.errors, [], "page errors");
      await page.close();
    });

    await step(`${scheme}: compare grouped by optimizer: the server's groups with their run counts, a band`, async () => {
      const page = await open(`/projects/mattered/compare?runs=${runs.map((r) => r.id).join(",")}&group=config.optimizer`);
      await page.getByTestId("grouped-chart").locator("canvas").waitFor();
      const legend = () => page.getByTestId("chart-legend").getByRole("button").allTextContents();
      await until(async () => JSON.stringify(await legend()) === JSON.stringify(["optimizer=adam (8 runs)", "optimizer=sgd (4 runs)"]), "group legend");
      await page.getByTestId("grouped-chart").screenshot({ path: join(work, `grouped-${scheme}.png`) });
      equal(page.errors, [], "page errors");
      await page.close();
    });
    await browser.close();
    browser = null;
  }
} finally {
  await browser?.close();
  await server?.stop();
  rmSync(work, { recursive: true, force: true });
}
process.exit(summary() ? 1 : 0);

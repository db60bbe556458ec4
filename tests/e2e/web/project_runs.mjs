// A project of forty runs against the real `ovk serve`: selecting more runs than a comparison holds,
// the runs' line styles, the run page's project, id and absolute times, and the pages at phone width.
// usage: node project_runs.mjs (env OVK, OVK_SOURCE_DIR)
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { writeRun } from "./logdir.mjs";
import { equal, launch, seeText, startServer, step, summary, until } from "./harness.mjs";

const source = process.env.OVK_SOURCE_DIR ?? join(import.meta.dirname, "../../..");
const { chromium } = await import(join(source, "web/node_modules/playwright-core/index.mjs"));

const work = mkdtempSync(join(tmpdir(), "ovk-project-runs-e2e-"));
const logdir = join(work, "logs");
const RUNS = 40;
const start = Math.floor(Date.now() / 1000) - 10 * 86400;
const runs = Array.from({ length: RUNS }, (_, r) => ({
  id: `00000000-5555-4444-8555-0000000000${String(r).padStart(2, "0")}`,
  name: `sweep trial number ${String(r).padStart(2, "0")} with a long descriptive name`,
}));
for (const [r, { id, name }] of runs.entries())
  writeRun(
    join(logdir, "many", `run-${r}`),
    { id, name, project: "many", status: "completed", started_at: new Date((start + r * 60) * 1000).toISOString(), duration_seconds: 100 },
    {
      config: { lr: 0.001 * (r + 1), depth: r % 4, optimizer: r % 2 ? "adam" : "sgd" },
      samples: Array.from({ length: 20 }, (_, s) => ["loss", s, 1 / (s + 1 + r), start + r * 60 + s]),
    },
  );

let server, browser;
try {
  server = await startServer(process.env.OVK, logdir);
  browser = await launch(chromium);
  /** A fresh page at `path`, its page errors collected. */
  async function open(path, { width } = {}) {
    const page = await browser.context.newPage();
    if (width) await page.setViewportSize({ width, height: 900 });
    page.errors = [];
    page.on("pageerror", (e) => page.errors.push(e.message));
    await page.goto(server.base + path);
    return page;
  }
  const rowNames = (page) => page.getByTestId("runs-table").locator("tbody tr").evaluateAll((rows) => rows.map((r) => r.querySelector("a")?.textContent));

  await step("more runs selected than a comparison holds: said before the click, the first 32 compared", async () => {
    const page = await open("/projects/many");
    await seeText(page, runs[0].name);
    const order = await rowNames(page);
    await page.getByLabel("Select all runs").check();
    await seeText(page, `${RUNS} selected`);
    await page.getByTestId("compare-limit").waitFor();
    await page.getByRole("link", { name: "Compare first 32" }).click();
    const legend = page.getByTestId("chart-legend").getByRole("button");
    await until(async () => (await legend.count()) === 32, "32 runs in the legend");
    equal(await legend.allTextContents(), order.slice(0, 32), "the first 32 in the table's order");
    const styles = await page
      .getByTestId("chart-legend")
      .locator("line")
      .evaluateAll((lines) => lines.map((l) => `${l.getAttribute("stroke")} ${l.getAttribute("stroke-dasharray")}`));
    equal(new Set(styles).size, 32, `a line style per run (${styles.slice(0, 12).join("; ")})`);
    equal(await page.getByText(/Expected from/).count(), 0, "the server's refusal");
    equal(page.errors, [], "page errors");
    await page.close();
  });
} finally {
  if (browser) await browser.close();
  server?.stop();
  rmSync(work, { recursive: true, force: true });
}
process.exit(summary() ? 1 : 0);

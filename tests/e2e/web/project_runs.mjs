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
const start = Math.floor(Date.now() / 1000) - 3 * 86400;
const runs = Array.from({ length: RUNS }, (_, r) => ({
  id: `00000000-5555-4444-8555-0000000000${String(r).padStart(2, "0")}`,
  name: `trial ${String(r).padStart(2, "0")} of the learning-rate sweep with warmup and cosine-annealed decay`,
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
  /** The shown relative times ("6d ago") that carry no absolute time to show on hover. */
  const bareTimes = (page) =>
    page.locator("main").evaluate((main) =>
      [...main.querySelectorAll("*")]
        .filter((e) => e.children.length === 0 && /^(just now|\d+[mhd] ago)$/.test(e.textContent.trim()))
        .filter((e) => !/\d{4}/.test(e.getAttribute("title") ?? ""))
        .map((e) => e.textContent),
    );

  await step("relative times show the absolute time on hover; selecting runs keeps the chosen columns", async () => {
    const page = await open("/projects");
    await seeText(page, "40 runs");
    equal(await bareTimes(page), [], "projects page times without their absolute time");
    await page.goto(`${server.base}/projects/many?col=config.lr&col=config.optimizer`);
    await seeText(page, runs[0].name);
    await seeText(page, "3d ago");
    equal(await bareTimes(page), [], "runs table times without their absolute time");
    const headers = () => page.getByTestId("runs-table").locator("thead th").allInnerTexts();
    for (const name of [runs[3].name, runs[5].name]) await page.getByLabel(`Select ${name}`).check();
    await page.getByTestId("run-comparison").waitFor();
    const shown = await headers();
    for (const column of ["config.lr", "config.optimizer"]) equal(shown.includes(column), true, `${column} kept in ${shown}`);
    await page.getByRole("link", { name: runs[3].name }).click();
    await seeText(page, "Project many");
    equal(await bareTimes(page), [], "run page times without their absolute time");
    equal(await page.getByRole("link", { name: "Back to many" }).getAttribute("href"), "/projects/many", "back to the project");
    await page.close();
  });

  /** The words of the elements' text split across two lines (such a word has two boxes); a hyphen may end a line. */
  const splitWords = (elements) =>
    elements.evaluateAll((all) =>
      all.flatMap((e) => {
        const text = e.firstChild;
        return [...text.textContent.matchAll(/[^\s-]+-?/g)]
          .filter((w) => {
            const r = document.createRange();
            r.setStart(text, w.index);
            r.setEnd(text, w.index + w[0].length);
            return r.getClientRects().length > 1;
          })
          .map((w) => w[0]);
      }),
    );

  await step("at phone width the filter keeps its width, names break between words, the table scrolls sideways, runs selected or not", async () => {
    const page = await open("/projects/many?col=config.lr", { width: 390 });
    await seeText(page, runs[0].name);
    const filter = page.getByTestId("run-filter");
    const widths = [await filter.evaluate((e) => e.getBoundingClientRect().width)];
    await filter.fill("name ~ (");
    await page.getByTestId("filter-error").waitFor();
    widths.push(await filter.evaluate((e) => e.getBoundingClientRect().width));
    equal(widths[0] >= 340 && widths[0] === widths[1], true, `filter widths ${widths}`);
    await filter.fill("");
    await page.getByTestId("filter-error").waitFor({ state: "detached" });
    await page.getByLabel(`Select ${runs[1].name}`).check();
    await page.getByTestId("run-comparison").waitFor();
    equal(await splitWords(page.getByTestId("runs-table").locator("tbody a")), [], "words split across lines in the table");
    const table = page.getByTestId("runs-table");
    const headers = await table.locator("thead th").allInnerTexts();
    equal(headers.slice(1), ["Name", "Status", "Tags", "Started", "Duration", "config.lr"], "every column");
    const [scroll, client] = await table.evaluate((t) => [t.parentElement.scrollWidth, t.parentElement.clientWidth]);
    equal(scroll > client && client <= 390, true, `sideways scroll: ${scroll} in ${client}`);
    equal(await page.evaluate(() => document.documentElement.scrollWidth), 390, "the page itself keeps to the screen");
    await page.goto(`${server.base}/runs/${runs[1].id}`);
    await seeText(page, "Project many");
    equal(await splitWords(page.locator("h1 span").first()), [], "words split across lines in the heading");
    await page.close();
  });
} finally {
  if (browser) await browser.close();
  server?.stop();
  rmSync(work, { recursive: true, force: true });
}
process.exit(summary() ? 1 : 0);

// The dashboard's "Download CSV" buttons: a run chart's metric at full resolution from the export
// endpoint, and the project page's runs as the table shows them (filter, sort, picked columns).
// usage: node downloads.mjs (env OVK, OVK_SOURCE_DIR)
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { makeLogdir } from "./logdir.mjs";
import { equal, launch, step, startServer, summary } from "./harness.mjs";

const source = process.env.OVK_SOURCE_DIR ?? join(import.meta.dirname, "../../..");
const { chromium } = await import(join(source, "web/node_modules/playwright-core/index.mjs"));

const work = mkdtempSync(join(tmpdir(), "ovk-downloads-e2e-"));
const logdir = join(work, "logs");
const { ids } = makeLogdir(logdir);

/** Clicks `target` and answers the downloaded file's suggested name and lines (without their CRLF). */
async function download(page, target) {
  const [file] = await Promise.all([page.waitForEvent("download"), target.click()]);
  const text = readFileSync(await file.path(), "utf8");
  return { name: file.suggestedFilename(), text, lines: text.split("\r\n").slice(0, -1) };
}

let server, browser;
try {
  server = await startServer(process.env.OVK, logdir);
  browser = await launch(chromium, { acceptDownloads: true });
  const page = await browser.context.newPage();

  await step("a run's chart: every sample of the shown metric from the export endpoint", async () => {
    const id = ids["resnet-baseline"];
    await page.goto(`${server.base}/runs/${id}`);
    const card = page.locator('[data-testid="metric-card"][data-metric="train/loss"]');
    await card.getByTestId("metric-chart").locator("canvas").waitFor({ timeout: 30000 });
    const got = await download(page, card.getByRole("link", { name: "Download CSV" }));
    equal(got.name, `${id}-train_loss.csv`, "file name");
    equal(got.lines[0], "run,metric,step,value,time", "header");
    equal(got.lines.length, 1001, "rows: all 1,000 samples, not the drawn points");
    equal(got.lines[1].split(",").slice(0, 3), [id, "train/loss", "0"], "first row");
  });

  await step("the runs table: its filter, sort and picked columns, RFC 4180", async () => {
    const q = new URLSearchParams({ q: 'name ~ "^resnet"', sort: "-name" });
    q.append("col", "max(train/loss)");
    q.append("col", "config.layers");
    await page.goto(`${server.base}/projects/vision?${q}`);
    await page.getByTestId("runs-table").locator("tr[data-run-id]").first().waitFor({ timeout: 30000 });
    const got = await download(page, page.getByRole("button", { name: "Download CSV" }));
    equal(got.name, "vision-runs.csv", "file name");
    equal(got.lines[0], "name,id,status,tags,started,duration,max(train/loss),config.layers", "header");
    equal(got.lines.slice(1).map((l) => l.split(",")[0]), ["resnet-wide", "resnet-deep", "resnet-baseline"], "rows in the table's order");
    const baseline = got.lines[3];
    equal(baseline.split(",").slice(1, 3), [ids["resnet-baseline"], "completed"], "id and status");
    equal(baseline.endsWith(',"[64,128]"'), true, `a list quoted as one field: ${baseline}`);
    equal(baseline.includes('"[""baseline"",""resnet"",""imagenet"",""fp16"",""v2""]"'), true, `tags with doubled quotes: ${baseline}`);
  });
} finally {
  if (browser) await browser.close();
  server?.stop();
  rmSync(work, { recursive: true, force: true });
}
process.exit(summary() ? 1 : 0);

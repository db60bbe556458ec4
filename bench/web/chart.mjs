// Times the comparison chart of five runs x 1,000 points: building and drawing the chart (median of
// repeated redraws, each forced by a legend highlight) and one hover update (median over pointer moves).
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { makeLogdir } from "../../tests/e2e/web/logdir.mjs";
import { launch, until } from "../../tests/e2e/web/harness.mjs";

const source = process.env.OVK_SOURCE_DIR;
const { chromium } = await import(join(source, "web/node_modules/playwright-core/index.mjs"));
const work = mkdtempSync(join(tmpdir(), "ovk-web-bench-"));
const { ids } = makeLogdir(join(work, "logs"));
const port = 20000 + Math.floor(Math.random() * 20000);
const base = `http://127.0.0.1:${port}`;
const server = spawn(process.env.OVK, ["serve", "--logdir", join(work, "logs"), "--host", "127.0.0.1", "--port", String(port), "--open=false"], {
  stdio: "ignore",
});
let browser;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
try {
  await until(async () => (await fetch(`${base}/api/v1/config`)).ok, "server", 60000);
  browser = await launch(chromium);
  const page = await browser.context.newPage();
  await page.goto(`${base}/projects/vision`);
  const names = ["resnet-baseline", "resnet-wide", "resnet-deep", "vit-small", "vit-base"];
  for (const n of names) await page.locator(`tr[data-run-id="${ids[n]}"] input`).check();
  await page.getByRole("tab", { name: "train/loss", exact: true }).click();
  await page.getByTestId("comparison-chart").locator("canvas").waitFor();
  const legend = page.getByTestId("chart-legend").getByRole("button");
  await page.evaluate(() => performance.clearMeasures("ovk-chart-draw"));
  for (let i = 0; i < 20; i++) {
    await legend.nth(i % 5).click();
    await page.waitForTimeout(50);
  }
  const draws = await page.evaluate(() => performance.getEntriesByName("ovk-chart-draw").map((e) => e.duration));
  const hovers = await page.getByTestId("comparison-chart").locator(".u-over").evaluate((el) => {
    const r = el.getBoundingClientRect();
    const out = [];
    for (let i = 0; i < 400; i++) {
      const t = performance.now();
      el.dispatchEvent(new MouseEvent("mousemove", { clientX: r.left + r.width * ((i % 200) / 200), clientY: r.top + r.height / 2, bubbles: true }));
      out.push(performance.now() - t);
    }
    return out;
  });
  console.log(`web: comparison chart build+draw, 5 runs x 1,000 points: median ${median(draws).toFixed(1)} ms over ${draws.length} draws (max ${Math.max(...draws).toFixed(1)} ms)`);
  console.log(`web: hover update: median ${median(hovers).toFixed(3)} ms over ${hovers.length} moves (max ${Math.max(...hovers).toFixed(2)} ms)`);
} finally {
  if (browser) await browser.close();
  server.kill("SIGTERM");
  rmSync(work, { recursive: true, force: true });
}

// Time from navigation to the first chart canvas of a report opened from disk, median of five
// fresh pages. usage: node first_chart.mjs REPORT.html SOURCE_DIR
import { join } from "node:path";

const [file, source] = process.argv.slice(2);
const { chromium } = await import(join(source, "web/node_modules/playwright-core/index.mjs"));
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu"] });
const times = [];
try {
  for (let i = 0; i < 5; i++) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    await page.addInitScript(() => {
      new MutationObserver((_, observer) => {
        if (!document.querySelector("[data-testid=comparison-chart] canvas, [data-testid=metric-chart] canvas")) return;
        window.__firstChart = performance.now();
        observer.disconnect();
      }).observe(document, { childList: true, subtree: true });
    });
    await page.goto(`file://${file}`);
    await page.waitForFunction(() => window.__firstChart !== undefined, null, { timeout: 30000 });
    times.push(await page.evaluate(() => window.__firstChart));
    await page.close();
  }
} finally {
  await browser.close();
}
times.sort((a, b) => a - b);
console.log(`  first chart drawn in Chromium from file://: ${Math.round(times[2])} ms (median of 5; target < 500 ms; all ${times.map(Math.round).join(", ")})`);

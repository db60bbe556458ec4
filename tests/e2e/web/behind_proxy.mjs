// The dashboard behind a real nginx under the path prefix /ovk/: the README's example as written
// (prefix stripped, TLS at nginx with a self-signed certificate, the outside Host passed on, a
// token), and the prefix passed on to `ovk serve --base-path /ovk --read-only`. Chromium follows
// links, opens deep links, reloads and downloads a CSV in both; curl checks the token, the
// read-only stop and the Host guard through nginx, and the token printed off loopback.
// usage: node behind_proxy.mjs (env OVK, OVK_SOURCE_DIR)
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { makeLogdir } from "./logdir.mjs";
import { assert, equal, freePort, launch, seeText, startServer, step, summary, until } from "./harness.mjs";
import { selfSignedCertificate, startNginx } from "./nginx.mjs";

const source = process.env.OVK_SOURCE_DIR ?? join(import.meta.dirname, "../../..");
const { chromium } = await import(join(source, "web/node_modules/playwright-core/index.mjs"));

const work = mkdtempSync(join(tmpdir(), "ovk-proxy-e2e-"));
const logdir = join(work, "logs");
const { ids, sweepFile } = makeLogdir(logdir);
const runId = ids["resnet-baseline"];

/** The README's nginx example with this test's ports and certificate; fails when a line it relies on changed. */
function readmeExample(tlsPort, ovkPort, cert) {
  const readme = readFileSync(join(source, "README.md"), "utf8");
  let text = /```nginx\n([\s\S]*?)```/.exec(readme)?.[1] ?? "";
  for (const [from, to] of [
    ["listen 443 ssl;", `listen 127.0.0.1:${tlsPort} ssl;`],
    ["/etc/ssl/private/lab.example.key", cert.key],
    ["/etc/ssl/certs/lab.example.crt", cert.crt],
    ["http://127.0.0.1:6767$ovk_uri;", `http://127.0.0.1:${ovkPort}$ovk_uri;`],
  ]) {
    assert(text.includes(from), `the README's nginx example holds ${from}`);
    text = text.replaceAll(from, to);
  }
  return text;
}

/** One request with curl (nginx's certificate is self-signed): status and body. */
function curl(url, ...args) {
  const out = execFileSync("curl", ["-sk", "-w", "\n%{http_code}", ...args, url], { encoding: "utf8" });
  const at = out.lastIndexOf("\n");
  return { status: Number(out.slice(at + 1)), body: out.slice(0, at) };
}
const bearer = (token) => ["-H", `Authorization: Bearer ${token}`];

/** Clicks `target` and answers the downloaded file's lines (without their CRLF). */
async function download(page, target) {
  const [file] = await Promise.all([page.waitForEvent("download"), target.click()]);
  return readFileSync(await file.path(), "utf8").split("\r\n").slice(0, -1);
}

async function downloadsTheRunCsv(page) {
  const card = page.locator('[data-testid="metric-card"][data-metric="train/loss"]');
  await card.getByTestId("metric-chart").locator("canvas").waitFor({ timeout: 30000 });
  const lines = await download(page, card.getByRole("link", { name: "Download CSV" }));
  equal(lines[0], "run,metric,step,value,time", "CSV header");
  equal(lines.length, 1001, "CSV rows");
}

const tokenA = randomBytes(16).toString("hex");
const tokenB = randomBytes(16).toString("hex");
let a, b, nginx, browser;
try {
  a = await startServer(process.env.OVK, logdir, ["--allow-host", "lab.example"], { ORVIK_TOKEN: tokenA });
  b = await startServer(process.env.OVK, logdir, ["--base-path", "/ovk", "--token", tokenB, "--read-only"]);
  const tlsPort = await freePort();
  const plainPort = await freePort();
  const cert = selfSignedCertificate(work, "lab.example");
  const passedOn = `server {
    listen 127.0.0.1:${plainPort};
    location /ovk/ { proxy_pass http://127.0.0.1:${b.port}; }
  }`;
  nginx = await startNginx(work, readmeExample(tlsPort, a.port, cert) + passedOn, [tlsPort, plainPort]);
  const stripped = `https://lab.example:${tlsPort}/ovk`;
  const resolveLab = ["--resolve", `lab.example:${tlsPort}:127.0.0.1`];
  const passed = `http://127.0.0.1:${plainPort}/ovk`;
  browser = await launch(chromium, {
    acceptDownloads: true,
    ignoreHTTPSErrors: true,
    args: ["--host-resolver-rules=MAP lab.example 127.0.0.1"],
  });
  const page = await browser.context.newPage();

  await step("prefix stripped: the address's token becomes an HttpOnly, SameSite=Strict cookie and leaves the address bar", async () => {
    await page.goto(`${stripped}/?token=${tokenA}`);
    await seeText(page, "vision");
    await until(() => page.url() === `${stripped}/projects`, `the project list without the token (at ${page.url()})`);
    const cookie = (await browser.context.cookies(`${stripped}/`)).find((c) => c.value === tokenA);
    assert(cookie?.httpOnly && cookie.sameSite === "Strict", `the token cookie: ${JSON.stringify(cookie)}`);
  });

  await step("prefix stripped: links under the prefix, a deep link with a query, a reload", async () => {
    await page.getByRole("link", { name: "vision" }).first().click();
    await until(() => page.url() === `${stripped}/projects/vision`, `the project page (at ${page.url()})`);
    const link = page.getByTestId("runs-table").locator(`a[href$="/runs/${runId}"]`);
    equal(await link.getAttribute("href"), `/ovk/runs/${runId}`, "run link");
    await page.goto(`${stripped}/projects/vision?q=${encodeURIComponent('name ~ "^resnet"')}`);
    await until(async () => (await page.getByTestId("runs-table").locator("tr[data-run-id]").count()) === 3, "three resnet runs");
    await page.goto(`${stripped}/runs/${runId}`);
    await seeText(page, "resnet-baseline");
    await page.reload();
    await seeText(page, "resnet-baseline");
  });

  await step("prefix stripped: Download CSV", async () => downloadsTheRunCsv(page));

  await step("prefix passed on (--base-path): deep link with the token, reload, Download CSV", async () => {
    await page.goto(`${passed}/runs/${runId}?token=${tokenB}`);
    await seeText(page, "resnet-baseline");
    equal(page.url(), `${passed}/runs/${runId}`, "address without the token");
    await page.reload();
    await seeText(page, "resnet-baseline");
    await downloadsTheRunCsv(page);
    await page.getByRole("link", { name: "vision" }).first().click();
    await until(() => page.url() === `${passed}/projects/vision`, `the project page (at ${page.url()})`);
  });

  await step("--read-only: the sweep page has no Stop Sweep, and a stop is refused with 403", async () => {
    await page.goto(`${passed}/sweeps/sweep-random`);
    await seeText(page, "lr search");
    equal(await page.getByRole("button", { name: "Stop Sweep" }).count(), 0, "Stop Sweep buttons");
    const before = readFileSync(sweepFile, "utf8");
    const r = curl(`${passed}/api/v1/sweeps/sweep-random/stop`, "-X", "POST", ...bearer(tokenB));
    equal(r.status, 403, "status");
    equal(JSON.parse(r.body), { error: "this server is read-only: sweeps cannot be stopped" }, "body");
    equal(readFileSync(sweepFile, "utf8"), before, "sweep.json");
  });

  await step("the token: 401 with a JSON error without it or with a wrong one, 200 with it, /health open", async () => {
    for (const [url, token, extra] of [
      [`${stripped}/api/v1/projects`, tokenA, resolveLab],
      [`${passed}/api/v1/projects`, tokenB, []],
    ]) {
      for (const args of [[], bearer("wrong"), bearer(token.slice(0, -1))]) {
        const r = curl(url, ...extra, ...args);
        equal([r.status, JSON.parse(r.body)], [401, { error: "a token is required: open the address ovk serve printed, or send Authorization: Bearer TOKEN" }], `${url} ${args.join(" ")}`);
      }
      equal(curl(url, ...extra, ...bearer(token)).status, 200, `${url} with the token`);
      equal(curl(`${url.replace(/\/api\/v1\/projects$/, "")}/runs/${runId}`, ...extra).status, 401, "a page without the token");
    }
    equal(curl(`${passed}/health`).body, "ok", "/health");
  });

  await step("the Host guard through nginx: lab.example is allowed, another name refused", async () => {
    equal(curl(`${stripped}/api/v1/config`, ...resolveLab, ...bearer(tokenA)).status, 200, "lab.example");
    const other = curl(`https://other.example:${tlsPort}/ovk/api/v1/config`, "--resolve", `other.example:${tlsPort}:127.0.0.1`, ...bearer(tokenA));
    equal([other.status, other.body.trim()], [403, '{"error":"Forbidden"}'], "other.example");
  });

  await step("off loopback: a token made at start, printed once in the URL, never logged again", async () => {
    const c = await startServer(process.env.OVK, logdir, ["--host", "0.0.0.0"]);
    try {
      const token = await until(() => /\?token=([0-9a-f]+)/.exec(c.printed.text)?.[1], "the printed address");
      assert(token && token.length >= 32, `printed: ${c.printed.text}`);
      assert(c.printed.text.includes(`http://0.0.0.0:${c.port}/?token=${token}`), `printed URL: ${c.printed.text}`);
      equal(curl(`${c.base}/api/v1/projects`).status, 401, "without the token");
      equal(curl(`${c.base}/api/v1/projects?token=${token}`).status, 200, "token in the address");
      equal(curl(`${c.base}/api/v1/projects`, ...bearer(token)).status, 200, "bearer token");
      equal(curl(`${c.base}/api/v1/projects`, "-H", `Cookie: ovk_token=${token}`).status, 200, "cookie");
      equal(c.printed.text.split(token).length - 1, 1, "times the token was printed");
    } finally {
      c.stop();
    }
  });
} finally {
  if (browser) await browser.close();
  nginx?.stop();
  a?.stop();
  b?.stop();
  rmSync(work, { recursive: true, force: true });
}
process.exit(summary() ? 1 : 0);

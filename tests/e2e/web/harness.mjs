// Small helpers for the dashboard's browser tests: a step runner that reports every failure and
// ends with the "N passed, N failed" line, the Chromium launch, and polling assertions.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const results = [];

export async function step(name, fn) {
  const t = Date.now();
  try {
    await fn();
    results.push({ name, ok: true });
    console.log(`ok   ${name} (${Date.now() - t} ms)`);
  } catch (e) {
    results.push({ name, ok: false });
    console.log(`FAIL ${name}\n     ${String(e?.stack ?? e).split("\n").slice(0, 6).join("\n     ")}`);
  }
}

export function summary() {
  const failed = results.filter((r) => !r.ok).length;
  console.log(`${results.length - failed} passed, ${failed} failed`);
  return failed;
}

export function assert(cond, message) {
  if (!cond) throw new Error(message);
}

export function equal(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: got ${a}, want ${e}`);
}

/** Polls `fn` until it returns a truthy value or the time runs out (generous: the CI machine is slow). */
export async function until(fn, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`timed out waiting for ${what} (last: ${String(last)})`);
}

/** Waits for visible text on the page (exact match of an element's whole text). */
export async function seeText(page, text, timeout = 30000) {
  await page.getByText(text, { exact: true }).first().waitFor({ state: "visible", timeout });
}

/** Launches the machine's Chromium headless with a fresh profile; never downloads a browser. */
export async function launch(chromium, options = {}) {
  const { args = [], ...rest } = options;
  const profile = mkdtempSync(join(tmpdir(), "ovk-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-dev-shm-usage",
      ...args,
    ],
    viewport: { width: 1280, height: 900 },
    ...rest,
  });
  return {
    context,
    close: async () => {
      await context.close().catch(() => {});
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/** A port of 127.0.0.1 that was free a moment ago. */
export async function freePort() {
  const { createServer } = await import("node:net");
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

/**
 * Starts `ovk serve` over `logdir` on a free port of 127.0.0.1 (with `args` after the usual
 * ones), without cloud settings or a token in the environment but those of `env`, and waits
 * until /health answers. Returns its address, what it printed so far and a stop function.
 */
export async function startServer(ovk, logdir, args = [], env = {}) {
  const { spawn } = await import("node:child_process");
  const port = await freePort();
  const environment = { ...process.env };
  delete environment.ORVIK_URL;
  delete environment.ORVIK_API_KEY;
  delete environment.ORVIK_TOKEN;
  const server = spawn(ovk, ["serve", "--logdir", logdir, "--host", "127.0.0.1", "--port", String(port), "--open=false", ...args], {
    env: { ...environment, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  const printed = { text: "" };
  for (const stream of [server.stdout, server.stderr]) stream.on("data", (d) => (printed.text += d));
  let exited = null;
  server.on("exit", (code) => (exited = code));
  const base = `http://127.0.0.1:${port}`;
  await until(async () => exited !== null || (await fetch(`${base}/health`)).ok, "the server to answer", 60000);
  if (exited !== null) throw new Error(`ovk serve ended with status ${exited}: ${printed.text}`);
  return { base, port, printed, stop: () => exited === null && server.kill("SIGTERM") };
}

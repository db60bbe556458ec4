// A stand-in for `ovk serve` while developing the dashboard: serves web/dist and the read side of
// the JSON API over a log directory written by logdir.mjs (plus the local sweep stop). Loopback only.
// usage: node mock-server.mjs LOGDIR PORT [DIST]
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, resolve } from "node:path";

const [logdir, port = "6768", dist = resolve(import.meta.dirname, "../../../web/dist")] = process.argv.slice(2);

const readJson = (p) => {
  try {
    return JSON.parse(readFileSync(p, "utf8"));
  } catch {
    return undefined;
  }
};
const dirs = (p) => (existsSync(p) ? readdirSync(p, { withFileTypes: true }).filter((d) => d.isDirectory()).map((d) => d.name).sort() : []);
const sql = (db, q) => JSON.parse(execFileSync("sqlite3", ["-json", db, q]).toString() || "[]");
const lit = (s) => `'${s.replaceAll("'", "''")}'`;

function runs(project, wanted) {
  const out = [];
  for (const d of dirs(join(logdir, project))) {
    const meta = readJson(join(logdir, project, d, "meta.json"));
    if (!meta?.id || (wanted && meta.id !== wanted)) continue;
    const run = { ...meta, created_at: meta.started_at };
    const config = readJson(join(logdir, project, d, "config.json"));
    if (config && Object.keys(config).length) run.config = config;
    const latest = latestOf(join(logdir, project, d, "run.db"));
    if (Object.keys(latest).length) run.latest_metrics = latest;
    out.push({ run, dir: join(logdir, project, d) });
  }
  return out.sort((a, b) => (a.run.started_at < b.run.started_at ? 1 : -1));
}
function latestOf(db) {
  const o = {};
  for (const r of sql(db, "SELECT name, value FROM metrics m1 WHERE step = (SELECT MAX(step) FROM metrics m2 WHERE m2.name = m1.name) GROUP BY name")) o[r.name] = r.value;
  return o;
}
function findRun(id) {
  for (const p of dirs(logdir)) for (const r of runs(p, id)) return r;
}
function sweeps() {
  const out = [];
  for (const p of dirs(logdir)) for (const s of dirs(join(logdir, p, ".sweeps"))) {
    const file = join(logdir, p, ".sweeps", s, "sweep.json");
    const raw = readJson(file);
    if (raw) out.push({ project: p, file, raw });
  }
  return out;
}
const sweepRecord = ({ raw }) => {
  const { runs: _r, extra_key: _e, ...rest } = raw;
  return rest;
};

function api(method, path, query, send) {
  const seg = path.split("/").slice(1).map(decodeURIComponent);
  if (method === "POST" && seg[0] === "sweeps" && seg[2] === "stop") {
    const s = sweeps().find((x) => x.raw.id === seg[1]);
    if (!s) return send(404, { error: "Sweep not found" });
    writeFileSync(s.file, JSON.stringify({ ...s.raw, status: "stopped" }, null, 2));
    return send(200, { ...sweepRecord(s), status: "stopped" });
  }
  if (method !== "GET") return send(405, {});
  if (path === "/config") return send(200, { mode: "local", version: "0.1.0", logdir, hasRemote: false, features: {} });
  if (path === "/projects") {
    const list = dirs(logdir).map((p) => ({ slug: p, name: p, run_count: dirs(join(logdir, p)).length, last_updated: new Date(statSync(join(logdir, p)).mtimeMs).toISOString(), source: "local" }));
    return send(200, { projects: list.length ? list : null });
  }
  if (seg[0] === "projects" && seg[2] === "runs") {
    const list = runs(seg[1]).map((r) => r.run);
    return send(200, existsSync(join(logdir, seg[1])) && !list.length ? null : list);
  }
  if (seg[0] === "projects" && seg[2] === "sweeps") return send(200, sweeps().filter((s) => s.project === seg[1]).map(sweepRecord));
  if (seg[0] === "sweeps") {
    const s = sweeps().find((x) => x.raw.id === seg[1]);
    if (!s) return send(404, { error: "Sweep not found" });
    if (seg[2] === "runs") return send(200, { runs: (s.raw.runs ?? []).map((x) => findRun(x.run_id)?.run).filter(Boolean) });
    return send(200, sweepRecord(s));
  }
  if (seg[0] === "runs") {
    const r = findRun(seg[1]);
    if (!r) return send(404, { error: "Run not found" });
    const db = join(r.dir, "run.db");
    if (seg.length === 2) return send(200, r.run);
    if (seg[2] === "continuations") return send(200, { continuations: readJson(join(r.dir, "continuations.json")) ?? [] });
    if (seg[2] === "metrics" && seg.length === 3) {
      const names = sql(db, "SELECT DISTINCT name FROM metrics ORDER BY name").map((x) => x.name);
      return send(200, { metrics: names.length ? names : null });
    }
    if (seg[3] === "latest") return send(200, latestOf(db));
    if (seg[2] === "metrics") {
      let rows = sql(db, `SELECT time, step, value FROM metrics WHERE name = ${lit(seg[3])} ORDER BY step ASC LIMIT 10000`);
      const m = Number(query.get("max_points") ?? 1000);
      if (m > 0 && m < rows.length) {
        const stride = rows.length / m;
        rows = Array.from({ length: m }, (_, j) => rows[Math.min(rows.length - 1, Math.floor(j * stride))]);
      }
      const points = rows.map((x) => ({ step: x.step, value: x.value, time: new Date(Math.trunc(x.time) * 1000).toISOString().replace(".000Z", "Z") }));
      return send(200, { metric: seg[3], name: seg[3], points });
    }
  }
  send(404, "404 page not found\n");
}

const types = { ".html": "text/html; charset=utf-8", ".js": "application/javascript", ".css": "text/css", ".svg": "image/svg+xml" };

createServer((req, res) => {
  const url = new URL(req.url, "http://x");
  const send = (status, body) => {
    const text = typeof body === "string" ? body : JSON.stringify(body) + "\n";
    res.writeHead(status, { "Content-Type": typeof body === "string" ? "text/plain" : "application/json" });
    res.end(text);
  };
  if (url.pathname.startsWith("/api/v1/")) {
    const raw = url.pathname.slice("/api/v1".length);
    try {
      return api(req.method, raw, url.searchParams, send);
    } catch (e) {
      return send(500, { error: String(e) });
    }
  }
  let file = join(dist, decodeURIComponent(url.pathname));
  if (!file.startsWith(dist) || !existsSync(file) || statSync(file).isDirectory()) file = join(dist, "index.html");
  res.writeHead(200, { "Content-Type": types[extname(file)] ?? "application/octet-stream" });
  res.end(readFileSync(file));
}).listen(Number(port), "127.0.0.1", () => console.log(`mock server on http://127.0.0.1:${port}`));

// Writes a small log directory that exercises the dashboard: every run status, metric names with
// "/", spaces and non-ASCII text, runs without metrics, config or host details, continuations,
// a running run, a running run of 50,000 steps with a one-sample spike, a running sweep of 25 runs
// and a finished grid sweep. Metric databases are written with the sqlite3 command-line tool.
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const HOUR = 3600;

function uuid(n) {
  const hex = n.toString(16).padStart(12, "0");
  return `0000${hex.slice(0, 4)}-1111-4222-8333-${hex.padStart(12, "0")}`.slice(0, 36);
}

function sqlText(s) {
  return `'${String(s).replaceAll("'", "''")}'`;
}

/** Appends samples to a run's database; rows are [name, step, value, time]. */
export function appendSamples(dbPath, rows) {
  const sql = ["BEGIN;"];
  for (const [name, step, value, time] of rows)
    sql.push(`INSERT INTO metrics(name, step, value, time) VALUES (${sqlText(name)}, ${step}, ${value}, ${time});`);
  sql.push("COMMIT;");
  execFileSync("sqlite3", [dbPath], { input: sql.join("\n") });
}

export function writeRun(dir, meta, { config, samples, continuations } = {}) {
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, "meta.json"), JSON.stringify(meta, null, 2));
  if (config !== undefined) writeFileSync(join(dir, "config.json"), JSON.stringify(config, null, 2));
  if (continuations !== undefined) writeFileSync(join(dir, "continuations.json"), JSON.stringify(continuations, null, 2));
  const db = join(dir, "run.db");
  execFileSync("sqlite3", [db], {
    input: "CREATE TABLE metrics (id INTEGER PRIMARY KEY, name TEXT NOT NULL, step INTEGER NOT NULL, value REAL NOT NULL, time REAL NOT NULL);",
  });
  if (samples?.length) appendSamples(db, samples);
  return db;
}

function curve(name, steps, start, f) {
  const rows = [];
  for (let i = 0; i < steps; i++) rows.push([name, i, f(i), start + i * 2]);
  return rows;
}

function iso(sec) {
  return new Date(sec * 1000).toISOString();
}

/**
 * Builds the directory and returns what the tests need to know about it.
 * `now` is Unix seconds; runs started a few hours before it.
 */
export function makeLogdir(root, now = Math.floor(Date.now() / 1000)) {
  const vision = join(root, "vision");
  const t0 = now - 5 * HOUR;
  const ids = {};

  // Five finished runs of 1,000 samples each: the comparison chart's workload.
  const statuses = ["completed", "failed", "aborted", "canceled", "completed"];
  const names = ["resnet-baseline", "resnet-wide", "resnet-deep", "vit-small", "vit-base"];
  for (let r = 0; r < 5; r++) {
    const id = uuid(0xa000 + r);
    ids[names[r]] = id;
    const start = t0 + r * 60;
    const samples = [
      ...curve("train/loss", 1000, start, (i) => 2.5 * Math.exp(-i / (200 + 40 * r)) + 0.05 * Math.sin(i / 7) + 0.1),
      ...curve("val accuracy", 1000, start, (i) => 0.5 + 0.45 * (1 - Math.exp(-i / 300)) - r * 0.01),
      ...curve("précision", 200, start, (i) => 0.6 + i / 1000),
    ];
    const meta = {
      id,
      name: names[r],
      project: "vision",
      status: statuses[r],
      tags: r === 0 ? ["baseline", "resnet", "imagenet", "fp16", "v2"] : ["resnet"],
      started_at: iso(start),
      ended_at: iso(start + 3725),
      duration_seconds: r === 0 ? 3725 : 119.6,
      git_info: r === 0 ? { commit: "0123456789abcdef", branch: "main", dirty: true, message: "Tune the schedule" } : { branch: `exp-${r}` },
      system_info:
        r === 0
          ? { hostname: "gpu-box", os: "Linux 6.1", python_version: "3.11.4", cpu_count: 32, memory_gb: 125.7, gpu_info: ["NVIDIA A100 80GB", "NVIDIA A100 80GB"] }
          : undefined,
    };
    const continuations =
      r === 0
        ? [
            {
              id: uuid(0xc000),
              step: 300,
              timestamp: iso(start + 600),
              config_before: { X: 0.1, optimizer: "adam", dropout: 0.2 },
              config_after: { X: 0.01, Y: 32, optimizer: "adam" },
              note: "Lowered the learning rate",
              git_info: { commit: "fedcba9876543210", branch: "tune" },
            },
            { id: uuid(0xc001), step: 5000, timestamp: iso(start + 900), config_before: { a: 1 }, config_after: { a: 1 } },
          ]
        : undefined;
    writeRun(join(vision, `run-${r}`), meta, {
      config: { X: 0.1, batch_size: 64, optimizer: "adam", layers: [64, 128], model: names[r] },
      samples,
      continuations,
    });
  }

  // A running run whose samples the tests extend.
  const liveId = uuid(0xb000);
  ids["live-run"] = liveId;
  const liveStart = now - 120;
  const liveDb = writeRun(
    join(vision, "run-live"),
    { id: liveId, name: "live-run", project: "vision", status: "running", started_at: iso(liveStart), tags: [] },
    { config: { lr: 0.001 }, samples: curve("loss", 20, liveStart, (i) => 1 / (i + 1)) },
  );

  // A run with nothing but its metadata; its status is not one the dashboard styles.
  const bareId = uuid(0xb001);
  ids["bare-run"] = bareId;
  writeRun(join(vision, "run-bare"), { id: bareId, name: "bare-run", project: "vision", status: "stopped", started_at: iso(t0) });

  // A project with exactly one run, whose values are all zero or negative.
  const soloId = uuid(0xb002);
  ids["solo-run"] = soloId;
  writeRun(
    join(root, "solo", "only-run"),
    { id: soloId, name: "solo-run", project: "solo", status: "completed", started_at: iso(t0), duration_seconds: 59.4 },
    { config: {}, samples: curve("penalty", 50, t0, (i) => -i / 10) },
  );

  // A project whose running run has 50,000 steps (1..50,000); its loss falls smoothly except for
  // one sample at step 40,000. The chart must reach the last step and show the spike.
  const longId = uuid(0xb003);
  ids["long-run"] = longId;
  const longStart = now - HOUR;
  const longDb = writeRun(
    join(root, "endurance", "run-long"),
    { id: longId, name: "long-run", project: "endurance", status: "running", started_at: iso(longStart), tags: [] },
    { config: {} },
  );
  const long = { id: longId, lastStep: 50_000, spikeStep: 40_000, spikeValue: 9.5 };
  execFileSync("sqlite3", [longDb], {
    input: `WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < ${long.lastStep})
      INSERT INTO metrics(name, step, value, time)
      SELECT 'loss', i, CASE WHEN i = ${long.spikeStep} THEN ${long.spikeValue} ELSE 1.0 / (1 + i / 1000.0) END, ${longStart} + i * 0.05 FROM s;`,
  });

  // A tuning project with a running random sweep of 25 runs and a finished grid sweep.
  const tuning = join(root, "tuning");
  const sweepRuns = [];
  for (let r = 0; r < 25; r++) {
    const id = uuid(0xd000 + r);
    const lr = [0.1, 0.01, 0.001, 0.0003, 0.00005][r % 5];
    const optimizer = ["adam", "sgd"][r % 2];
    const start = t0 + r * 300;
    writeRun(
      join(tuning, `trial-${String(r).padStart(2, "0")}`),
      { id, name: `trial-${r}`, project: "tuning", status: r === 24 ? "running" : "completed", started_at: iso(start), duration_seconds: 200 + r },
      {
        config: { lr, batch_size: 32 * (1 + (r % 3)), optimizer, momentum: 0.9, warmup: 100 },
        samples: curve("val_loss", 30, start, (i) => 1 / (1 + i * lr * 10) + r / 100),
      },
    );
    sweepRuns.push({ run_id: id });
  }
  ids["best-trial"] = uuid(0xd007);
  const sweepDir = join(tuning, ".sweeps", "sweep-random");
  mkdirSync(sweepDir, { recursive: true });
  writeFileSync(
    join(sweepDir, "sweep.json"),
    JSON.stringify(
      {
        id: "sweep-random",
        name: "lr search",
        status: "running",
        method: "random",
        metric_name: "val_loss",
        metric_goal: "minimize",
        search_space: {
          parameters: [
            { name: "lr", type: "log_uniform", min: 0.00001, max: 0.1 },
            { name: "optimizer", type: "categorical", values: ["adam", "sgd"] },
            { name: "batch_size", type: "int_uniform", min: 32, max: 96 },
          ],
        },
        config: { epochs: 10 },
        max_runs: 30,
        early_stopping: { method: "median", min_steps: 10, warmup: 5 },
        best_run_id: ids["best-trial"],
        best_value: 0.1234567,
        run_count: 25,
        started_at: iso(t0),
        created_at: iso(t0),
        runs: sweepRuns,
        extra_key: "kept",
      },
      null,
      2,
    ),
  );
  const gridDir = join(tuning, ".sweeps", "sweep-grid");
  mkdirSync(gridDir, { recursive: true });
  writeFileSync(
    join(gridDir, "sweep.json"),
    JSON.stringify({
      id: "sweep-grid",
      name: "grid search",
      status: "completed",
      method: "grid",
      metric_name: "val_loss",
      metric_goal: "maximize",
      search_space: { parameters: [{ name: "batch_size", type: "categorical", values: [32, 64] }] },
      run_count: 2,
      started_at: iso(t0 - HOUR),
      created_at: iso(t0 - HOUR),
      runs: sweepRuns.slice(0, 2),
    }),
  );

  return { ids, liveDb, liveStart, long, longDb, sweepFile: join(sweepDir, "sweep.json") };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const out = process.argv[2];
  if (!out) {
    console.error("usage: node logdir.mjs OUT_DIR");
    process.exit(2);
  }
  console.log(JSON.stringify(makeLogdir(out), null, 2));
}

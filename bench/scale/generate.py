#!/usr/bin/env python3
"""Writes one project of the scale benchmark's log directories, deterministically.

Usage: generate.py LOGDIR PROJECT    (PROJECT: long, wide, wide10k or many)

The layout is LOGDIR/PROJECT/RUN/{meta.json,config.json,run.db}, as the SDK writes it. The
large tables are filled by one INSERT ... SELECT over a recursive CTE each, so SQLite does
the work in C; the 20,000 small runs of `many` are written from this one process.
"""

import json
import math
import os
import sqlite3
import sys
import time

SCHEMA = ("CREATE TABLE metrics (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
          "step INTEGER NOT NULL, value REAL NOT NULL, time REAL NOT NULL)")
T0 = 1767225600  # 2026-01-01T00:00:00Z: every run starts at or after it

# The spike of the 20,000,000-sample run: far above every other value (which stay below 3).
SPIKE_STEP = 15_000_000
SPIKE_VALUE = 1000.0


def run_id(group, index):
    """A fixed UUID for run `index` of project number `group`."""
    return f"5ca1e{group:03x}-0000-4000-8000-{index:012x}"


def rfc3339(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(int(seconds)))


def write_json(path, value):
    with open(path, "w") as f:
        json.dump(value, f, indent=2)
        f.write("\n")


def write_meta(folder, rid, project, name, started, seconds, config):
    """meta.json of a completed run that ran `seconds`, and its config.json."""
    os.makedirs(folder)
    write_json(os.path.join(folder, "meta.json"), {
        "id": rid, "name": name, "project": project, "status": "completed", "tags": ["scale"],
        "started_at": rfc3339(started), "ended_at": rfc3339(started + seconds),
        "duration_seconds": seconds, "error_message": None,
    })
    write_json(os.path.join(folder, "config.json"), config)


def open_db(folder):
    """A new run.db with the SDK's schema, tuned for bulk writing (nothing of it persists)."""
    db = sqlite3.connect(os.path.join(folder, "run.db"), isolation_level=None)
    db.execute("PRAGMA journal_mode=OFF")
    db.execute("PRAGMA synchronous=OFF")
    db.execute("PRAGMA cache_size=-262144")
    db.execute(SCHEMA)
    return db


def fill(db, count, name_sql, step_sql, value_sql, time_sql, names_from=""):
    """Inserts rows i = 0 .. count-1 in that order; the SQL expressions see `i` (and `n.*`
    when `names_from` joins a names table)."""
    db.execute(f"""
      WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < {count - 1})
      INSERT INTO metrics (name, step, value, time)
      SELECT {name_sql}, {step_sql}, {value_sql}, {time_sql} FROM c {names_from}""")


def long_project(logdir):
    """One run of 20,000,000 `loss` samples with one spike; one of 5,000,000 over 2 metrics."""
    folder = os.path.join(logdir, "long", "loss-20m")
    write_meta(folder, run_id(1, 1), "long", "loss-20m", T0, 200_000, {"lr": 3e-4, "steps": 20_000_000})
    db = open_db(folder)
    fill(db, 20_000_000, "'loss'", "i",
         f"CASE WHEN i = {SPIKE_STEP} THEN {SPIKE_VALUE} "
         "ELSE 2.0 / (1 + i * 1e-6) + ((i * 7919) % 1000) * 1e-4 END",
         f"{T0} + i * 0.01")
    db.close()

    folder = os.path.join(logdir, "long", "pair-5m")
    write_meta(folder, run_id(1, 2), "long", "pair-5m", T0 + 3600, 50_000, {"lr": 1e-3, "steps": 2_500_000})
    db = open_db(folder)
    fill(db, 5_000_000, "CASE i % 2 WHEN 0 THEN 'loss' ELSE 'accuracy' END", "i / 2",
         "CASE i % 2 WHEN 0 THEN 2.0 / (1 + i * 1e-6) ELSE 1 - 1.0 / (1 + i * 1e-6) END",
         f"{T0 + 3600} + i * 0.01")
    db.close()


def metric_names(count):
    """A few top-level names, then per-layer ones: grad_norm/layer_0017/weight, ..."""
    top = ["loss", "accuracy", "lr", "epoch"]
    kinds = ["grad_norm/layer_{:04d}/weight", "grad_norm/layer_{:04d}/bias",
             "param_norm/layer_{:04d}/weight", "param_norm/layer_{:04d}/bias"]
    names = top[:count]
    k = 0
    while len(names) < count:
        names.append(kinds[k % 4].format(k // 4))
        k += 1
    return names


def wide_run(folder, rid, project, name, metrics, steps, started):
    """`metrics` metrics x `steps` steps, written step by step (every metric of step 0, then
    step 1, ...) as a training loop logs them."""
    write_meta(folder, rid, project, name, started, steps * 1.0,
               {"layers": metrics // 4, "lr": 1e-3, "steps": steps})
    db = open_db(folder)
    db.execute("CREATE TEMP TABLE names (k INTEGER PRIMARY KEY, name TEXT)")
    db.executemany("INSERT INTO names VALUES (?, ?)", enumerate(metric_names(metrics)))
    fill(db, steps, "n.name", "c.i",
         "1.0 / (1 + c.i * 0.001 * (1 + n.k % 7)) + (n.k % 13) * 0.01",
         f"{started} + c.i + n.k * 1e-6",
         names_from="CROSS JOIN names AS n ORDER BY c.i, n.k")
    db.close()


def wide_project(logdir):
    """One run of 2,000 metrics x 1,000 steps; 20 runs of 500 metrics x 1,000 steps."""
    wide_run(os.path.join(logdir, "wide", "wide-2000"), run_id(2, 1), "wide", "wide-2000", 2000, 1000, T0)
    for r in range(20):
        name = f"wide-500-{r:02d}"
        wide_run(os.path.join(logdir, "wide", name), run_id(2, 100 + r), "wide", name, 500, 1000,
                 T0 + 3600 * (r + 1))


def wide10k_project(logdir):
    """One run of 10,000 metrics x 100 steps."""
    wide_run(os.path.join(logdir, "wide10k", "wide-10000"), run_id(3, 1), "wide10k", "wide-10000",
             10_000, 100, T0)


def many_config(i):
    """Five keys varying with the run's number; lr < 0.01 holds for two runs in three."""
    return {"lr": [1e-4, 3e-4, 1e-3, 3e-3, 1e-2, 3e-2][i % 6],
            "batch_size": [32, 64, 128, 256][(i // 6) % 4],
            "optimizer": ["adam", "adamw", "sgd"][(i // 24) % 3],
            "seed": i,
            "dropout": [0.0, 0.1, 0.2, 0.3, 0.5][i % 5]}


def many_project(logdir, runs=20_000, steps=50):
    """20,000 runs of loss, accuracy and lr x 50 steps."""
    for i in range(runs):
        name = f"run-{i:05d}"
        folder = os.path.join(logdir, "many", name)
        config = many_config(i)
        started = T0 + i * 60
        write_meta(folder, run_id(4, i), "many", name, started, steps * 1.0, config)
        rate = 0.02 + ((i * 7919) % 1000) * 1e-4
        rows = []
        for step in range(steps):
            loss = 2.0 * math.exp(-rate * step) + ((i * 31 + step * 17) % 100) * 1e-3
            t = started + step
            rows += [("loss", step, loss, t), ("accuracy", step, 1 - loss / 3, t + 0.1),
                     ("lr", step, config["lr"] * (1 - step / steps), t + 0.2)]
        db = open_db(folder)
        db.execute("BEGIN")
        db.executemany("INSERT INTO metrics (name, step, value, time) VALUES (?, ?, ?, ?)", rows)
        db.execute("COMMIT")
        db.close()


PROJECTS = {"long": long_project, "wide": wide_project, "wide10k": wide10k_project, "many": many_project}

if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in PROJECTS:
        sys.exit(f"usage: generate.py LOGDIR {{{','.join(PROJECTS)}}}")
    PROJECTS[sys.argv[2]](sys.argv[1])

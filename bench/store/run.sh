#!/usr/bin/env bash
# Store benchmarks: `ovk ls` work and a 1,000,000-sample series against sqlite3 floors.
# Usage: bench/store/run.sh BUILD_DIR
# The log directories are generated once (about half a minute) and kept in
# BUILD_DIR/bench-data/store; delete that folder to regenerate. A benchmark never fails the
# build: problems are reported and the script still exits 0.
set -uo pipefail
build=${1:?usage: bench/store/run.sh BUILD_DIR}
build=$(cd "$build" && pwd)
bin="$build/bench/store/bench_store"
demo="$build/ovk-demo"
data="$build/bench-data/store"
for f in "$bin" "$demo"; do
  [[ -x $f ]] || { echo "bench/store: $f missing (build first); skipped"; exit 0; }
done
command -v sqlite3 >/dev/null || { echo "bench/store: sqlite3 tool missing; skipped"; exit 0; }

source "$(dirname "$0")/fixture.sh"
benchFixture "$data" "$demo" bench/store || { echo "bench/store: generation failed; skipped"; exit 0; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Repetitions run in random order, so the store and its floor alternate; medians are kept.
OVK_BENCH_RUNS="$data/runs" OVK_BENCH_BIG="$data/big" OVK_BENCH_TMP="$tmp" \
  "$bin" --benchmark_repetitions="${OVK_BENCH_REPETITIONS:-5}" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.01 | tee "$tmp/out.txt"

awk '
  /_median/ {
    t[$1] = $2
    if (match($0, /cpu_ms=[0-9.]+[kM]?/)) {
      v = substr($0, RSTART + 7, RLENGTH - 7)
      m = 1
      if (v ~ /k$/) { m = 1000; sub(/k$/, "", v) }
      if (v ~ /M$/) { m = 1000000; sub(/M$/, "", v) }
      c[$1] = v * m
    }
  }
  function ratio(label, a, b) {
    if ((a in t) && (b in t) && t[b] > 0)
      printf "  %-46s wall %8.1f vs %8.1f ms (%.2f)   cpu %8.1f vs %8.1f ms (%.2f)\n", label, t[a], t[b], t[a] / t[b],
             c[a], c[b], (c[b] > 0 ? c[a] / c[b] : 0)
  }
  END {
    print "store medians, store vs floor (target: ratio <= 1.5):"
    ratio("ls: ListProjects + ListRuns (200 runs)", "BM_Ls_Store/real_time_median", "BM_Ls_Floor_Sqlite3/manual_time_median")
    ratio("series, API defaults (limit 10000, 1000 pts)", "BM_Series_Store/0/real_time_median", "BM_Series_Floor_Sqlite3/0/manual_time_median")
    ratio("series, whole 1M rows thinned to 1000 pts", "BM_Series_Store/1/real_time_median", "BM_Series_Floor_Sqlite3/1/manual_time_median")
  }' "$tmp/out.txt"

# `ovk show` on the 1,000,000-sample run against the sqlite3 tool running the statements it
# needs: metric names, latest values, the summary and each name's first and last value.
ovk="$build/ovk"
meta=$(ls "$data"/big/*/*/meta.json 2>/dev/null | head -n 1)
if [[ -x $ovk && -n $meta ]]; then
  db="$(dirname "$meta")/run.db"
  id=$(sed -n 's/.*"id": *"\([^"]*\)".*/\1/p' "$meta" | head -n 1)
  {
    echo "SELECT DISTINCT name FROM metrics ORDER BY name;"
    echo "SELECT name, value, MAX(step) FROM metrics GROUP BY name;"
    echo "SELECT name, COUNT(*), MIN(value), MAX(value), AVG(value), MIN(step), MAX(step), MIN(time), MAX(time) FROM metrics GROUP BY name ORDER BY name;"
    sqlite3 "$db" "SELECT DISTINCT name FROM metrics" | while IFS= read -r name; do
      q=${name//\'/\'\'}
      echo "SELECT value FROM metrics WHERE name = '$q' ORDER BY step ASC LIMIT 1;"
      echo "SELECT value FROM metrics WHERE name = '$q' ORDER BY step DESC LIMIT 1;"
    done
  } >"$tmp/show.sql"
  ms() { local a b; a=$(date +%s%N); "$@" >/dev/null 2>&1; b=$(date +%s%N); echo $(((b - a) / 1000000)); }
  ours=() floor=()
  for _ in 1 2 3 4 5; do
    ours+=("$(ms "$ovk" show "$id" --logdir "$data/big")")
    floor+=("$(ms sqlite3 "$db" ".read $tmp/show.sql")")
  done
  median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
  o=$(median "${ours[@]}") f=$(median "${floor[@]}")
  awk -v o="$o" -v f="$f" 'BEGIN { printf "  %-46s wall %8.1f vs %8.1f ms (%.2f)\n", "show on the 1M-sample run", o, f, (f > 0 ? o / f : 0) }'
fi
exit 0

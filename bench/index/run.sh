#!/usr/bin/env bash
# The metrics index on real-sized data: the log directories of bench/store (200 runs x 10
# metrics x 5,000 samples; one run of 1,000,000 samples), measured as a user meets them:
#   1. `ovk ls` of every project: cold, unchanged (cache warm), and after one run gained
#      1,000 rows, against one sqlite3 pass over every run.db (the latest-metrics query);
#   2. `ovk show` of the 1,000,000-sample run, cold and warm;
#   3. `ovk serve`: the run list of each project (cold, then warm median), and the
#      whole-run min/max series of the 1M run at 1,000 points (warm, and right after 1,000
#      rows were appended);
#   4. resident memory of `ovk serve` under wrk (2 threads, 50 connections) on the run
#      list, a run and a series, sampled every 10 s.
# OVK_BENCH_BASELINE=/path/to/an/older/ovk runs the same measurements with it, side by side.
# OVK_BENCH_SECONDS sets the wrk duration (default 60). Never fails the build.
# Usage: bench/index/run.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: bench/index/run.sh BUILD_DIR}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
secs=${OVK_BENCH_SECONDS:-60}
for tool in sqlite3 curl wrk; do
  command -v $tool >/dev/null || { echo "bench/index: $tool missing; skipped"; exit 0; }
done
[[ -x $build/ovk && -x $build/ovk-demo ]] || { echo "bench/index: build first; skipped"; exit 0; }

data="$build/bench-data/store"
source "$here/../store/fixture.sh"
benchFixture "$data" "$build/ovk-demo" bench/index || { echo "bench/index: generation failed; skipped"; exit 0; }
tmp=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$tmp"; }
trap cleanup EXIT
# Copies, so that appending rows leaves the fixture as generated.
cp -a "$data/runs" "$tmp/runs" && cp -a "$data/big" "$tmp/big"
runs="$tmp/runs" big="$tmp/big"
bigdb=$(ls "$big"/*/*/run.db | head -n 1)
bigid=$(sed -n 's/.*"id": *"\([^"]*\)".*/\1/p' "$(dirname "$bigdb")/meta.json" | head -n 1)
onedb=$(ls "$runs"/*/*/run.db | head -n 1)
projects=$(ls "$runs")

ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
median() { sort -n | awk '{a[NR] = $1} END {print (NR ? a[int((NR + 1) / 2)] : 0)}'; }
timed() { local t=$(date +%s%N); "$@" >/dev/null 2>&1; ms "$t"; }
append1000() {
  sqlite3 "$1" "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 1000)
    INSERT INTO metrics (name, step, value, time)
    SELECT 'train/loss', (SELECT MAX(step) FROM metrics) + i, 0.05, 1767225600 + i FROM c;"
}
lsAll() { for p in $projects; do "$1" ls --logdir "$runs" --project "$p" || return 1; done; }

floor="$tmp/floor.sql"
{
  echo ".output /dev/null"
  for db in "$runs"/*/*/run.db; do
    echo ".open --readonly '$db'"
    echo "SELECT name, value, MAX(step) FROM metrics GROUP BY name;"
  done
} >"$floor"

measure() {
  local ovk=$1 label=$2
  local cache="$tmp/cache-$label"
  export XDG_CACHE_HOME="$cache"
  echo "--- $label: $ovk"
  local f=$(timed sqlite3 <"$floor")
  local cold=$(timed lsAll "$ovk")
  local warm=$(for i in 1 2 3 4 5; do timed lsAll "$ovk"; done | median)
  append1000 "$onedb"
  local after=$(timed lsAll "$ovk")
  printf 'ls of 200 runs: sqlite3 pass %d ms; cold %d ms; unchanged %d ms (%.3f of the pass); after 1,000 rows in one run %d ms (%.3f)\n' \
    "$f" "$cold" "$warm" "$(awk -v a="$warm" -v b="$f" 'BEGIN {print a / b}')" "$after" "$(awk -v a="$after" -v b="$f" 'BEGIN {print a / b}')"
  local scold=$(timed "$ovk" show "$bigid" --logdir "$big")
  local swarm=$(for i in 1 2 3 4 5; do timed "$ovk" show "$bigid" --logdir "$big"; done | median)
  printf 'show of the 1M-sample run: cold %d ms, warm %d ms\n' "$scold" "$swarm"

  local port=$((20000 + RANDOM % 20000))
  "$ovk" serve --logdir "$runs" --port "$port" >/dev/null 2>&1 &
  local pid=$!
  pids+=("$pid")
  local bport=$((port + 1))
  "$ovk" serve --logdir "$big" --port "$bport" >/dev/null 2>&1 &
  pids+=("$!")
  sleep 1
  local base="http://127.0.0.1:$port/api/v1" bbase="http://127.0.0.1:$bport/api/v1"
  req() { curl -s -o /dev/null -w '%{time_total}\n' "$1" | awk '{printf "%.1f\n", $1 * 1000}'; }
  local lcold=0
  for p in $projects; do lcold=$(awk -v a="$lcold" -v b="$(req "$base/projects/$p/runs")" 'BEGIN {print a + b}'); done
  local lwarm=$(for i in $(seq 20); do for p in $projects; do req "$base/projects/$p/runs"; done; done | median)
  printf 'run list (4 projects of 50 runs): cold %.1f ms for all four; warm %.1f ms per request (median)\n' "$lcold" "$lwarm"
  local series="$bbase/runs/$bigid/metrics/train%2Floss?downsample=minmax&max_points=1000"
  local first=$(req "$series")
  local mwarm=$(for i in $(seq 20); do req "$series"; done | median)
  append1000 "$bigdb"
  local mafter=$(req "$series")
  printf 'min/max series of the 1M run at 1,000 points: first %.1f ms, warm %.1f ms, after 1,000 appended rows %.1f ms\n' \
    "$first" "$mwarm" "$mafter"

  local run=$(ls "$runs"/*/*/meta.json | head -n 1 | xargs sed -n 's/.*"id": *"\([^"]*\)".*/\1/p' | head -n 1)
  local p=$(echo $projects | cut -d' ' -f1)
  cat >"$tmp/mix.lua" <<LUA
local paths = {"/api/v1/projects/$p/runs", "/api/v1/runs/$run", "/api/v1/runs/$run/metrics/train%2Floss?max_points=1000"}
local i = 0
request = function() i = i + 1; return wrk.format("GET", paths[(i % 3) + 1]) end
LUA
  wrk -t2 -c50 -d"${secs}s" -s "$tmp/mix.lua" "http://127.0.0.1:$port" >"$tmp/wrk.txt" 2>&1 &
  local wrkpid=$!
  local samples=""
  for i in $(seq 10 10 "$secs"); do
    sleep 10
    samples+=" $(awk '/VmRSS/ {print $2}' /proc/$pid/status)"
  done
  wait "$wrkpid"
  printf 'serve under wrk -t2 -c50 for %d s: %s req/s; resident kB every 10 s:%s\n' \
    "$secs" "$(awk '/Requests\/sec/ {print $2}' "$tmp/wrk.txt")" "$samples"
  kill "${pids[@]}" 2>/dev/null
  wait 2>/dev/null
  pids=()
  # Back to the fixture as generated for the next binary.
  rm -rf "$runs" "$big" && cp -a "$data/runs" "$runs" && cp -a "$data/big" "$big"
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
measure "$build/ovk" current
if [[ -n ${OVK_BENCH_BASELINE:-} && -x $OVK_BENCH_BASELINE ]]; then
  measure "$OVK_BENCH_BASELINE" baseline
fi
exit 0

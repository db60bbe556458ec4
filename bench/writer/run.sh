#!/usr/bin/env bash
# The viewer as a neighbour of the training process: a writer commits 50 steps x 2 metrics
# every 100 ms (5 s busy time-out) into a 300,000-row run.db, alone and then while
# `ovk serve` answers summary, whole-series, default-series and run-list requests for that
# run back to back from four clients and `ovk ls` loops; in rollback-journal and WAL mode.
# Target: no failed commit, p99 commit under 100 ms, the WAL reset (not growing) under load.
# OVK_BENCH_BASELINE=/path/to/an/older/ovk measures it too. Never fails the build.
# Usage: bench/writer/run.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: bench/writer/run.sh BUILD_DIR}
build=$(cd "$build" && pwd)
writer="$build/bench/writer/writer_load"
secs=${OVK_BENCH_SECONDS:-15}
[[ -x $writer && -x $build/ovk ]] || { echo "bench/writer: build first; skipped"; exit 0; }
tmp=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT

id=7e57ab1e-0000-4000-8000-000000000001
run() {  # run OVK MODE
  local ovk=$1 mode=$2
  local logs="$tmp/logs-$mode-$RANDOM"
  mkdir -p "$logs/p/r"
  printf '{"id":"%s","name":"live","project":"p","status":"running","started_at":"2026-01-01T00:00:00Z"}' "$id" \
    >"$logs/p/r/meta.json"
  "$writer" "$logs/p/r/run.db" 0 "$mode" 300000 || return
  printf '  %-8s alone:       %s\n' "$mode" "$("$writer" "$logs/p/r/run.db" 5 "$mode")"
  local port=$((20000 + RANDOM % 20000))
  "$ovk" serve --logdir "$logs" --port "$port" >/dev/null 2>&1 &
  pids+=("$!")
  sleep 1
  local base="http://127.0.0.1:$port/api/v1"
  for path in "runs/$id/metrics/summary" "runs/$id/metrics/train%2Floss?downsample=minmax" \
              "runs/$id/metrics/train%2Facc" "projects/p/runs"; do
    (while :; do curl -s -o /dev/null "$base/$path"; done) &
    pids+=("$!")
  done
  (while :; do XDG_CACHE_HOME="$tmp/cache" "$ovk" ls --logdir "$logs" --project p >/dev/null 2>&1; done) &
  pids+=("$!")
  printf '  %-8s under load:  %s\n' "$mode" "$("$writer" "$logs/p/r/run.db" "$secs" "$mode")"
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  pids=()
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for ovk in "$build/ovk" ${OVK_BENCH_BASELINE:+"$OVK_BENCH_BASELINE"}; do
  echo "--- $ovk"
  run "$ovk" delete
  run "$ovk" wal
done
exit 0

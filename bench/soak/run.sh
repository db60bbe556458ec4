#!/usr/bin/env bash
# Soak: `ovk serve` for OVK_SOAK_SECONDS (default 600) under a mix of requests (wrk on the
# project list, run lists, runs, summaries, min/max and default series, sweeps) while a
# writer appends to a running run, runs are created and deleted, and sweeps are stopped.
# Reports unexpected errors (any non-2xx answer to wrk, which asks only for things that
# exist; a failed stop), and resident memory and open descriptors every 30 s.
# Usage: bench/soak/run.sh BUILD_DIR. Never fails the build.
set -uo pipefail
build=${1:?usage: bench/soak/run.sh BUILD_DIR}
build=$(cd "$build" && pwd)
secs=${OVK_SOAK_SECONDS:-600}
writer="$build/bench/writer/writer_load"
for f in "$build/ovk" "$build/ovk-demo" "$writer"; do
  [[ -x $f ]] || { echo "bench/soak: $f missing (build first); skipped"; exit 0; }
done
command -v wrk >/dev/null || { echo "bench/soak: wrk missing; skipped"; exit 0; }
tmp=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT

logs="$tmp/logs"
"$build/ovk-demo" --out "$logs" --size small --now 1767225600 >/dev/null
live=7e57ab1e-0000-4000-8000-00000000501a
mkdir -p "$logs/soak/live"
printf '{"id":"%s","name":"live","project":"soak","status":"running","started_at":"2026-01-01T00:00:00Z"}' "$live" \
  >"$logs/soak/live/meta.json"
"$writer" "$logs/soak/live/run.db" 0 wal 20000
port=$((20000 + RANDOM % 20000))
"$build/ovk" serve --logdir "$logs" --port "$port" >"$tmp/serve.log" 2>&1 &
serve=$!
pids+=("$serve")
base="http://127.0.0.1:$port"
for _ in $(seq 50); do curl -sf -o /dev/null "$base/health" && break; sleep 0.1; done

run=$(sed -n 's/.*"id": *"\([^"]*\)".*/\1/p' "$(ls "$logs"/*/*/meta.json | head -n 1)" | head -n 1)
project=$(basename "$(dirname "$(dirname "$(ls "$logs"/*/*/meta.json | head -n 1)")")")
sweep_project=$(basename "$(dirname "$(dirname "$(ls -d "$logs"/*/.sweeps/*/ | head -n 1)")")")
sweep=$(basename "$(ls -d "$logs"/*/.sweeps/*/ | head -n 1)")
cat >"$tmp/mix.lua" <<LUA
local paths = {
  "/api/v1/projects", "/api/v1/projects/$project/runs", "/api/v1/projects/soak/runs",
  "/api/v1/runs/$run", "/api/v1/runs/$run/metrics/summary", "/api/v1/runs/$live/metrics/latest",
  "/api/v1/runs/$live/metrics/train%2Floss?downsample=minmax", "/api/v1/runs/$live/metrics/train%2Facc",
  "/api/v1/projects/$sweep_project/sweeps", "/api/v1/sweeps/$sweep/runs", "/health",
}
local i = 0
request = function() i = i + 1; return wrk.format("GET", paths[(i % #paths) + 1]) end
LUA

# The writer, runs coming and going, sweeps being stopped.
"$writer" "$logs/soak/live/run.db" "$secs" wal >"$tmp/writer.txt" &
writerpid=$!
pids+=("$writerpid")
(
  i=0
  while :; do
    i=$((i + 1))
    d="$logs/soak/tmp-$i"
    mkdir -p "$d"
    printf '{"id":"7e57ab1e-0000-4000-8000-%012d","name":"tmp","status":"running"}' "$i" >"$d/meta.json"
    "$writer" "$d/run.db" 0 delete 200 >/dev/null
    curl -s -o /dev/null "$base/api/v1/projects/soak/runs"
    rm -rf "$d"
    s="$logs/soak/.sweeps/s-$i"
    mkdir -p "$s"
    printf '{"id":"s-%d","name":"s","status":"running","runs":[]}' "$i" >"$s/sweep.json"
    code=$(curl -s -o /dev/null -w '%{http_code}' -X POST -H "Origin: $base" "$base/api/v1/sweeps/s-$i/stop")
    [[ $code == 200 ]] || echo "stop s-$i: $code" >>"$tmp/errors"
    rm -rf "$s"
    sleep 0.2
  done
) &
pids+=("$!")
wrk -t2 -c16 -d"${secs}s" -s "$tmp/mix.lua" "$base" >"$tmp/wrk.txt" 2>&1 &
wrkpid=$!
rss() { awk '/VmRSS/ {print $2}' "/proc/$serve/status"; }
fds() { ls "/proc/$serve/fd" | wc -l; }
curve="t=0s $(rss)kB/$(fds)fd"
for t in $(seq 30 30 "$secs"); do
  sleep 30
  curve+="  t=${t}s $(rss)kB/$(fds)fd"
done
wait "$wrkpid" "$writerpid"
echo "machine: $(nproc) cores"
echo "serve under soak for ${secs}s: $(awk '/Requests\/sec/ {print $2}' "$tmp/wrk.txt") req/s," \
  "$(awk '/requests in/ {print $1}' "$tmp/wrk.txt") requests"
echo "non-2xx answers: $(awk '/Non-2xx/ {print $NF}' "$tmp/wrk.txt" | grep . || echo 0);" \
  "socket errors: $(grep -o 'Socket errors:.*' "$tmp/wrk.txt" || echo none)"
echo "stop failures: $(cat "$tmp/errors" 2>/dev/null | wc -l)"
echo "writer: $(cat "$tmp/writer.txt")"
echo "resident memory / open descriptors: $curve"
exit 0

#!/usr/bin/env bash
# `ovk export` of the 1,000,000-sample run of the store fixture (bench/store/fixture.sh) to
# CSV, against the sqlite3 tool writing the same rows (`sqlite3 -csv`, rows in logged
# order); median of five alternating runs, wall time and the largest resident size of each
# (/usr/bin/time). Target: within 1.5x of sqlite3, memory flat. Then `ovk serve`'s resident
# memory (its peak, VmHWM) while eight clients export a 5,000,000-sample run as JSON Lines at
# once and hang up after a second, and while one client reads a whole export: target under
# 100 MB. Reports only. SERVE_OVK=path measures another executable's serve (an older build).
# Usage: bench/export/run.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: bench/export/run.sh BUILD_DIR}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for f in "$build/ovk" "$build/ovk-demo" /usr/bin/time; do
  [[ -x $f ]] || { echo "bench/export: $f missing; skipped"; exit 0; }
done
command -v sqlite3 >/dev/null || { echo "bench/export: sqlite3 missing; skipped"; exit 0; }
data="$build/bench-data/store"
source "$here/../store/fixture.sh"
benchFixture "$data" "$build/ovk-demo" bench/export || { echo "bench/export: generation failed; skipped"; exit 0; }
meta=$(ls "$data"/big/*/*/meta.json | head -n 1)
db="$(dirname "$meta")/run.db"
id=$(sed -n 's/.*"id": *"\([^"]*\)".*/\1/p' "$meta" | head -n 1)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home"

# "seconds kilobytes" of one run, its output thrown away.
measure() { /usr/bin/time -f "%e %M" -o "$tmp/t" "$@" >/dev/null 2>&1; cat "$tmp/t"; }
median() { sort -n | sed -n 3p; }
for _ in 1 2 3 4 5; do
  measure "$build/ovk" export "$id" --logdir "$data/big" --format csv >>"$tmp/ovk"
  measure sqlite3 -csv "$db" "SELECT '$id', name, step, value, time FROM metrics ORDER BY rowid" >>"$tmp/floor"
done
rows=$("$build/ovk" export "$id" --logdir "$data/big" | wc -l)
read -r o om < <(median <"$tmp/ovk") && read -r f fm < <(median <"$tmp/floor")
awk -v o="$o" -v f="$f" -v om="$om" -v fm="$fm" -v rows="$rows" 'BEGIN {
  printf "  export of %d rows to csv vs sqlite3 -csv: %.2f vs %.2f s (%.2fx; target <= 1.5x), max RSS %d vs %d KB\n",
         rows - 1, o, f, (f > 0 ? o / f : 0), om, fm }'

# A 5,000,000-sample run, made once with sqlite3 (about 15 s).
five="$build/bench-data/export-5m"
fiveId=55555555-0000-4000-8000-000000000005
if [[ ! -f "$five/.complete" ]]; then
  rm -rf "$five" && mkdir -p "$five/logs/p/r"
  printf '{"id":"%s","name":"five million","status":"completed","started_at":"2026-01-01T00:00:00Z"}' "$fiveId" \
    >"$five/logs/p/r/meta.json"
  sqlite3 "$five/logs/p/r/run.db" "CREATE TABLE metrics (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,
      step INTEGER NOT NULL, value REAL NOT NULL, time REAL NOT NULL);
    WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 4999999)
    INSERT INTO metrics (name, step, value, time) SELECT 'm' || (i % 5), i / 5, i * 0.5, 1767225600 + i / 5.0 FROM c;" &&
    touch "$five/.complete" || { echo "bench/export: generation of the 5M run failed"; exit 0; }
fi
serveOvk=${SERVE_OVK:-$build/ovk}
port=$((20000 + RANDOM % 20000))
XDG_CACHE_HOME="$tmp/cache" "$serveOvk" serve --logdir "$five/logs" --port "$port" >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; rm -rf "$tmp"' EXIT
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/health" >/dev/null && break; sleep 0.1; done
# Until the run is indexed (a long run's first requests answer 202 while its rows are read).
for _ in $(seq 300); do
  [[ $(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/api/v1/runs/$fiveId") == 200 ]] && break
  sleep 1
done
hwm() { awk '$1 == "VmHWM:" {printf "%d", $2 / 1024}' "/proc/$pid/status"; }
idle=$(hwm)
url="http://127.0.0.1:$port/api/v1/runs/$fiveId/export"
for _ in 1 2 3 4 5 6 7 8; do curl -s --max-time 1 -o /dev/null "$url?format=jsonl" & done
wait $(jobs -p | grep -v "^$pid$") 2>/dev/null
# Whatever the server still does for the clients that left: until it is idle (no CPU time
# used for two seconds), at most two minutes.
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
for _ in $(seq 60); do a=$(cpu); sleep 2; [[ $(cpu) == "$a" ]] && break; done
hungUp=$(hwm)
start=$(date +%s%N)
bytes=$(curl -s "$url?format=csv" | wc -c)
whole=$(( ($(date +%s%N) - start) / 1000000 ))
printf '  serve, 5M-sample run: peak RSS %d MB idle, %d MB after 8 clients exported and hung up, %d MB after one whole csv export (%d MB in %d ms); target < 100 MB\n' \
  "$idle" "$hungUp" "$(hwm)" $((bytes >> 20)) "$whole"
exit 0

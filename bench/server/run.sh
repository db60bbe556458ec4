#!/usr/bin/env bash
# HTTP server benchmarks on loopback, each beside a floor measured in the same run:
#   1. /health and /api/v1/config with wrk, against nginx serving the same bytes as static
#      files (target: at least half of nginx's requests per second);
#   2. a 1,000,000-sample series (limit=0&max_points=0) against `sqlite3 -json` producing
#      the same rows (target: within 1.5x);
#   3. the default series request of a 100,000-sample metric (target: under 30 ms);
#   4. resident memory of the server before and after sustained load (target: flat);
#   5. /health with wrk while 1,000 idle keep-alive and 1,000 silent connections are held
#      (target: about the rate of step 1).
# Rounds alternate the two sides; medians are reported. A benchmark never fails.
# Usage: bench/server/run.sh BUILD_DIR [SECONDS_PER_ROUND]
set -uo pipefail
build=$(cd "${1:?usage: bench/server/run.sh BUILD_DIR [SECONDS]}" && pwd)
secs=${2:-5}
ovk="$build/ovk"
for tool in wrk nginx sqlite3 curl; do
  command -v "$tool" >/dev/null || { [[ -x /usr/sbin/$tool ]] || { echo "bench/server: $tool missing, skipped"; exit 0; }; }
done
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
[[ -x "$ovk" ]] || { echo "bench/server: $ovk not built, skipped"; exit 0; }

. "$(dirname "$0")/../serving.sh"
rss_kb() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }

# --- data: one run with a 1,000,000-sample metric and one with a 100,000-sample metric
logs="$tmp/logs"
big=b1b1b1b1-0000-4000-8000-000000000001
mid=b1b1b1b1-0000-4000-8000-000000000002
schema="CREATE TABLE metrics (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, step INTEGER NOT NULL, value REAL NOT NULL, time REAL NOT NULL);"
for spec in "$big:big:999999:loss" "$mid:mid:99999:acc"; do
  IFS=: read -r id dir last name <<<"$spec"
  mkdir -p "$logs/bench/$dir"
  printf '{"id":"%s","name":"%s","project":"bench","status":"completed","started_at":"2024-01-02T03:04:05Z"}' "$id" "$dir" \
    >"$logs/bench/$dir/meta.json"
  sqlite3 "$logs/bench/$dir/run.db" "$schema WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM c WHERE i < $last)
    INSERT INTO metrics(name, step, value, time) SELECT '$name', i, 1.0/(i+1), 1704164645 + i*0.25 FROM c;"
done

# --- servers
port=$(free_port)
TZ=UTC HOME="$tmp" "$ovk" serve --logdir "$logs" --port "$port" --open=false 2>"$tmp/ovk.err" &
ovk_pid=$!
base="http://127.0.0.1:$port"
wait_up "$base/health" || { echo "bench/server: ovk did not start"; cat "$tmp/ovk.err"; exit 0; }

www="$tmp/www"
mkdir -p "$www/api/v1" "$tmp/nginx"
curl -s "$base/health" >"$www/health"
curl -s "$base/api/v1/config" >"$www/api/v1/config"
chmod -R a+rX "$tmp"
nport=$(free_port)
{
nginx_conf_head
cat <<CONF
  server {
    listen 127.0.0.1:$nport;
    root $www;
  }
}
CONF
} >"$tmp/nginx.conf"
"$nginx_bin" -c "$tmp/nginx.conf" -p "$tmp/nginx" -g 'daemon off;' 2>"$tmp/nginx/stderr" &
nginx_pid=$!
nbase="http://127.0.0.1:$nport"
wait_up "$nbase/health" || { echo "bench/server: nginx did not start"; cat "$tmp/nginx/stderr" "$tmp/nginx/error.log"; exit 0; }
cmp -s <(curl -s "$base/api/v1/config") <(curl -s "$nbase/api/v1/config") || echo "warning: config bodies differ"

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
rss_start=$(rss_kb "$ovk_pid")

# --- 1. request rate against nginx
rps() { wrk -t2 -c32 -d"${secs}s" "$1" 2>/dev/null | awk '/Requests\/sec/ {print $2}'; }
for path in /health /api/v1/config; do
  ours=() theirs=()
  for round in 1 2 3; do
    ours+=("$(rps "$base$path")")
    theirs+=("$(rps "$nbase$path")")
  done
  o=$(printf '%s\n' "${ours[@]}" | median)
  n=$(printf '%s\n' "${theirs[@]}" | median)
  printf '%-16s ovk %10.0f req/s   nginx %10.0f req/s   ratio %.2f (target >= 0.50)\n' "$path" "$o" "$n" \
    "$(awk -v a="$o" -v b="$n" 'BEGIN {print (b > 0 ? a / b : 0)}')"
done

# --- 2. a 1,000,000-sample series against sqlite3 -json
series="$base/api/v1/runs/$big/metrics/loss?limit=0&max_points=0"
curl -s -o /dev/null "$series"  # opens and caches the run's database
ours=() theirs=()
for round in 1 2 3 4 5; do
  ours+=("$(curl -s -o "$tmp/series.json" -w '%{time_total}' "$series")")
  start=$(date +%s.%N)
  sqlite3 -json "$logs/bench/big/run.db" "SELECT time, step, value FROM metrics WHERE name = 'loss' ORDER BY step ASC" \
    >"$tmp/sqlite.json"
  theirs+=("$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN {print e - s}')")
done
points=$(grep -o '"step":' "$tmp/series.json" | wc -l)
rows=$(grep -c '"step":' "$tmp/sqlite.json")
o=$(printf '%s\n' "${ours[@]}" | median)
n=$(printf '%s\n' "${theirs[@]}" | median)
printf '1M-sample series ovk %8.3f s (%d points, %d bytes)   sqlite3 -json %8.3f s (%d rows)   ratio %.2f (target <= 1.50)\n' \
  "$o" "$points" "$(stat -c %s "$tmp/series.json")" "$n" "$rows" "$(awk -v a="$o" -v b="$n" 'BEGIN {print (b > 0 ? a / b : 0)}')"

# --- 3. the default series of a 100,000-sample metric
curl -s -o /dev/null "$base/api/v1/runs/$mid/metrics/acc"
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
times=()
cpu0=$(cpu_ticks "$ovk_pid")
for round in $(seq 1 21); do times+=("$(curl -s -o /dev/null -w '%{time_total}' "$base/api/v1/runs/$mid/metrics/acc")"); done
cpu1=$(cpu_ticks "$ovk_pid")
# The CPU time the server spent per request tells the figure on an idle machine apart from
# time spent waiting for a loaded one.
printf 'default series of 100k samples: median %.1f ms over 21 requests, server CPU %.1f ms per request (target < 30 ms)\n' \
  "$(printf '%s\n' "${times[@]}" | median | awk '{print $1 * 1000}')" \
  "$(awk -v a="$cpu0" -v b="$cpu1" -v hz="$(getconf CLK_TCK)" 'BEGIN {print (b - a) * 1000 / hz / 21}')"

# --- 4. memory under sustained load
rss_before=$(rss_kb "$ovk_pid")
for round in 1 2 3; do
  wrk -t2 -c32 -d"${secs}s" "$base/api/v1/projects" >/dev/null 2>&1
  wrk -t2 -c32 -d"${secs}s" "$base/api/v1/runs/$mid/metrics/acc" >/dev/null 2>&1
  wrk -t2 -c64 -d"${secs}s" "$base/health" >/dev/null 2>&1
  printf 'resident memory after load round %d: %d kB\n' "$round" "$(rss_kb "$ovk_pid")"
done
printf 'resident memory: at start %d kB, after the series runs %d kB, after sustained load %d kB\n' \
  "$rss_start" "$rss_before" "$(rss_kb "$ovk_pid")"

# --- 5. /health while 1,000 idle keep-alive and 1,000 silent connections are held
(
  ulimit -n 4096 2>/dev/null || { echo "held connections: descriptor limit below 4096, skipped"; exit 0; }
  for _ in $(seq 1 1000); do
    exec {fd}<>"/dev/tcp/127.0.0.1/$port" && printf 'GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n' >&"$fd"
  done
  for _ in $(seq 1 1000); do exec {fd}<>"/dev/tcp/127.0.0.1/$port"; done
  wrk -t2 -c32 -d"${secs}s" --latency "$base/health" 2>/dev/null |
    awk '/Requests\/sec/ {r = $2} $1 == "50%" {p50 = $2} $1 == "99%" {p99 = $2}
         END {printf "/health with 2,000 idle and silent connections held: %.0f req/s, latency median %s, 99%% %s\n", r, p50, p99}'
  printf 'resident memory with the connections held: %d kB\n' "$(rss_kb "$ovk_pid")"
)

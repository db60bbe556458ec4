#!/usr/bin/env bash
# `ovk serve` behind nginx under a path prefix, against nginx serving the same bytes itself:
# wrk asks /ovk/health and /ovk/api/v1/runs/ID (a run document) through one nginx that
# proxies /ovk/ to ovk (prefix stripped, with a token sent as Authorization: Bearer) and
# serves /static/ from files holding the answers. The difference is what the proxy hop and
# ovk add to a request. Rounds alternate the two sides; medians are reported. Never fails.
# Usage: bench/proxy/run.sh BUILD_DIR [SECONDS_PER_ROUND]
set -uo pipefail
build=$(cd "${1:?usage: bench/proxy/run.sh BUILD_DIR [SECONDS]}" && pwd)
secs=${2:-5}
ovk="$build/ovk"
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
for tool in wrk curl sqlite3 "$nginx_bin"; do
  command -v "$tool" >/dev/null || { echo "bench/proxy: $tool missing, skipped"; exit 0; }
done
[[ -x "$ovk" ]] || { echo "bench/proxy: $ovk not built, skipped"; exit 0; }

. "$(dirname "$0")/../serving.sh"

# --- one run with a config and a thousand samples
id=c0c0c0c0-0000-4000-8000-000000000001
mkdir -p "$tmp/logs/bench/r1"
printf '{"id":"%s","name":"r1","project":"bench","status":"completed","started_at":"2024-01-02T03:04:05Z","tags":["a","b"]}' \
  "$id" >"$tmp/logs/bench/r1/meta.json"
printf '{"lr":0.001,"batch_size":64,"optimizer":{"name":"adam","betas":[0.9,0.999]}}' >"$tmp/logs/bench/r1/config.json"
sqlite3 "$tmp/logs/bench/r1/run.db" "CREATE TABLE metrics (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,
  step INTEGER NOT NULL, value REAL NOT NULL, time REAL NOT NULL);
  WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM c WHERE i < 999)
  INSERT INTO metrics(name, step, value, time) SELECT 'loss', i, 1.0/(i+1), 1704164645 + i FROM c;"

# --- ovk with a token, nginx in front
token=$(openssl rand -hex 16 2>/dev/null || echo 0123456789abcdef0123456789abcdef)
port=$(free_port)
ORVIK_TOKEN=$token TZ=UTC HOME="$tmp" "$ovk" serve --logdir "$tmp/logs" --port "$port" --open=false 2>"$tmp/ovk.err" &
ovk_pid=$!
wait_up -H "Authorization: Bearer $token" "http://127.0.0.1:$port/api/v1/config" ||
  { echo "bench/proxy: ovk did not start"; cat "$tmp/ovk.err"; exit 0; }

www="$tmp/www/static"
mkdir -p "$www"
curl -s "http://127.0.0.1:$port/health" >"$www/health"
curl -s -H "Authorization: Bearer $token" "http://127.0.0.1:$port/api/v1/runs/$id" >"$www/run"
chmod -R a+rX "$tmp"
nport=$(free_port)
{
nginx_conf_head 1
cat <<CONF
  upstream ovk { server 127.0.0.1:$port; keepalive 32; }
  server {
    listen 127.0.0.1:$nport;
    root $tmp/www;
    location /ovk/ {
      proxy_pass http://ovk/;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host \$http_host;
    }
  }
}
CONF
} >"$tmp/nginx.conf"
"$nginx_bin" -c "$tmp/nginx.conf" -p "$tmp/nginx" -g 'daemon off;' 2>"$tmp/nginx/stderr" &
nginx_pid=$!
nbase="http://127.0.0.1:$nport"
wait_up "$nbase/static/health" || { echo "bench/proxy: nginx did not start"; cat "$tmp/nginx/stderr"; exit 0; }
cmp -s <(curl -s -H "Authorization: Bearer $token" "$nbase/ovk/api/v1/runs/$id") "$www/run" ||
  { echo "bench/proxy: the run document through nginx differs from ovk's own, skipped"; exit 0; }

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
rps() { wrk -t2 -c32 -d"${secs}s" -H "Authorization: Bearer $token" "$1" 2>/dev/null | awk '/Requests\/sec/ {print $2}'; }
for pair in "health:health" "api/v1/runs/$id:run"; do
  path=${pair%%:*} file=${pair##*:}
  ours=() theirs=()
  for round in 1 2 3; do
    ours+=("$(rps "$nbase/ovk/$path")")
    theirs+=("$(rps "$nbase/static/$file")")
  done
  o=$(printf '%s\n' "${ours[@]}" | median)
  n=$(printf '%s\n' "${theirs[@]}" | median)
  printf '%-28s nginx -> ovk %9.0f req/s   nginx alone %9.0f req/s   ratio %.2f (%d bytes)\n' "/ovk/${path/$id/ID}" \
    "$o" "$n" "$(awk -v a="$o" -v b="$n" 'BEGIN {print (b > 0 ? a / b : 0)}')" "$(stat -c %s "$www/$file")"
done

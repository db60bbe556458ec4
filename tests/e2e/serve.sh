#!/usr/bin/env bash
# `ovk serve` on a demo log directory: start lines, routes over HTTP, the browser opener,
# a port already in use, and a clean stop on SIGINT.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/fixtures/on_error.sh"
: "${OVK:?OVK must name the ovk executable}"
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
export HOME="$tmp/home" ORVIK_URL="" ORVIK_API_KEY=""
logs="$tmp/logs"
fail() {
  echo "FAIL: $*" >&2
  for f in "$tmp"/*.err; do [[ -f $f ]] && { echo "--- $f" >&2; cat "$f" >&2; }; done
  exit 1
}

# A fake desktop opener records what it was asked to open.
mkdir -p "$tmp/bin"
printf '#!/bin/sh\necho "$@" >>"%s/opened"\n' "$tmp" >"$tmp/bin/xdg-open"
chmod +x "$tmp/bin/xdg-open"
export PATH="$tmp/bin:$PATH"

if [[ -n "${OVK_DEMO:-}" ]]; then
  "$OVK_DEMO" --out "$logs" --now 1704164645 --seed 7 >/dev/null
else
  mkdir -p "$logs/demo/r1"
  printf '{"id":"11111111-1111-1111-1111-111111111111","name":"r1","status":"completed","started_at":"2024-01-02T03:04:05Z"}' \
    >"$logs/demo/r1/meta.json"
fi

free_port() {
  local p
  for _ in $(seq 1 200); do
    p=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
  done
  fail "no free port"
}

wait_healthy() {  # wait_healthy PORT
  for _ in $(seq 1 300); do
    [[ "$(curl -s -m 2 "http://127.0.0.1:$1/health" 2>/dev/null || true)" == ok ]] && return 0
    sleep 0.1
  done
  return 1
}

start() {  # start NAME PORT ARGS... -> sets $pid
  "$OVK" serve --logdir "$logs" --port "$2" "${@:3}" 2>"$tmp/$1.err" &
  pid=$!
  pids+=("$pid")
}

port=$(free_port)
start main "$port" --open=false
main=$pid
wait_healthy "$port" || fail "server did not become healthy"

# Start lines behind the logger's date-and-time prefix.
stamp='[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} '
mapfile -t lines <"$tmp/main.err"
[[ ${#lines[@]} -ge 5 ]] || fail "expected five start lines"
[[ ${lines[0]} =~ ^${stamp}orvik\ local\ viewer$ ]] || fail "line 1: ${lines[0]}"
[[ ${lines[1]} =~ ^${stamp}\ \ Logdir:\ $logs$ ]] || fail "line 2: ${lines[1]}"
[[ ${lines[2]} =~ ^${stamp}\ \ URL:\ \ \ \ http://localhost:$port$ ]] || fail "line 3: ${lines[2]}"
[[ ${lines[3]} =~ ^${stamp}$ ]] || fail "line 4: ${lines[3]}"
[[ ${lines[4]} =~ ^${stamp}Waiting\ for\ runs\.\.\.\ \(use\ Ctrl\+C\ to\ stop\)$ ]] || fail "line 5: ${lines[4]}"

base="http://127.0.0.1:$port"
body=$(curl -s "$base/api/v1/config")
want="{\"features\":{\"apiKeys\":false,\"auth\":false,\"realtime\":false,\"teams\":false},\"hasRemote\":false,\"logdir\":\"$logs\",\"mode\":\"local\",\"version\":\"0.1.0\"}"
[[ "$body" == "$want" ]] || fail "config: $body"

projects=$(curl -s "$base/api/v1/projects")
[[ "$projects" == *'"source":"local"'* ]] || fail "projects: $projects"
slug=$(grep -o '"slug":"[^"]*"' <<<"$projects" | head -1 | cut -d'"' -f4)
runs=$(curl -s "$base/api/v1/projects/$slug/runs")
id=$(grep -o '"id":"[0-9a-f-]\{36\}"' <<<"$runs" | head -1 | cut -d'"' -f4)
[[ -n "$id" ]] || fail "no run in $slug: $runs"
[[ "$(curl -s -o /dev/null -w '%{http_code}' "$base/api/v1/runs/$id")" == 200 ]] || fail "run $id"
[[ "$(curl -s "$base/api/v1/runs/$id/metrics")" == '{"metrics":'* ]] || fail "metrics of $id"
[[ "$(curl -s "$base/api/v1/runs/$id/continuations")" == '{"continuations":'* ]] || fail "continuations of $id"
[[ "$(curl -s -w ' %{http_code}' "$base/api/v1/nothing")" == "404 page not found"$'\n'" 404" ]] || fail "api 404"
[[ "$(curl -s -o /dev/null -w '%{http_code} %{content_type}' "$base/")" == "200 text/html"* ]] || fail "root page"
[[ "$(curl -s -o /dev/null -w '%{http_code}' -H 'Host: evil.example' "$base/health")" == 403 ]] || fail "host guard"
[[ "$(curl -s -o /dev/null -w '%{http_code}' -X POST -H 'Origin: http://evil.example' -d '{}' "$base/api/v1/active-run")" == 403 ]] ||
  fail "origin guard"

# A second server on the same port, or on a port out of range, logs the failure and ends
# with status 1 without showing a URL.
for bad in "$port" 99999; do
  start busy "$bad" --open=false
  busy=$pid
  status=0
  wait "$busy" || status=$?
  [[ $status == 1 ]] || fail "server on port $bad: exit status $status"
  grep -Eq "^${stamp}Server error: " "$tmp/busy.err" || fail "port $bad: failure not reported"
  ! grep -q "URL:" "$tmp/busy.err" || fail "port $bad: a URL was shown"
  [[ $bad != "$port" ]] || grep -Eq "^${stamp}Server error: listen tcp localhost:$port: bind: address already in use$" \
    "$tmp/busy.err" || fail "busy port not reported"
done

# The browser opens the address after half a second when --open is left on.
port2=$(free_port)
start opener "$port2"
opener=$pid
wait_healthy "$port2" || fail "second server not healthy"
for _ in $(seq 1 100); do [[ -s "$tmp/opened" ]] && break; sleep 0.1; done
[[ "$(cat "$tmp/opened" 2>/dev/null)" == "http://localhost:$port2" ]] || fail "browser not opened at http://localhost:$port2"
kill -TERM "$opener"
status=0
wait "$opener" || status=$?
[[ $status == 0 ]] || fail "SIGTERM exit status $status"

# SIGINT stops the main server cleanly.
kill -INT "$main"
status=0
wait "$main" || status=$?
[[ $status == 0 ]] || fail "SIGINT exit status $status"
mapfile -t lines <"$tmp/main.err"
n=${#lines[@]}
[[ $n -ge 7 && ${lines[n-2]} =~ ^${stamp}$ && ${lines[n-1]} == "Shutting down..." ]] || fail "shutdown lines"
if curl -s -m 2 "$base/health" >/dev/null 2>&1; then fail "still answering after SIGINT"; fi
[[ ! -s "$tmp/opened" || "$(wc -l <"$tmp/opened")" == 1 ]] || fail "browser opened by --open=false"
echo "serve e2e: ok"

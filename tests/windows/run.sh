#!/usr/bin/env bash
# ovk.exe under Wine (make test-windows): the command line, reports byte-identical to the
# Linux executable's, serve answering curl, cloud status against the fake cloud, the
# Windows folder rules, then the cross-compiled unit tests through ctest.
# Usage: tests/windows/run.sh [WINDOWS_BUILD_DIR] (LINUX_BUILD names the Linux build, default build).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
wbuild=$(cd "${1:-$root/build-windows}" && pwd)
lbuild=$(cd "${LINUX_BUILD:-$root/build}" && pwd)
EXE="$wbuild/ovk.exe"
LINUX="$lbuild/ovk"
FAKE="$lbuild/ovk-fake-cloud"
for f in "$EXE" "$LINUX" "$FAKE"; do [[ -x $f ]] || { echo "FAIL: $f is missing" >&2; exit 1; }; done
export WINEDEBUG=-all WINEPREFIX="$wbuild/wine" TZ=UTC
[[ -f $WINEPREFIX/system.reg ]] || wineboot -i >/dev/null 2>&1
tmp=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wineserver -k 2>/dev/null || true; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
pass() { echo "ok   $*"; }
win() { wine "$EXE" "$@"; }
# win_env "SET_COMMANDS" ARGS...: ovk.exe started by cmd after the `set` commands, the only
# way to change the variables Wine sets from its prefix (APPDATA, LOCALAPPDATA, USERPROFILE).
win_env() { local sets=$1; shift; wine cmd /d /c "$sets$(winepath -w "$EXE") $*"; }
winpath() { winepath -w "$1"; }

# same NAME ARGS...: both executables give the same status and the same bytes on stdout.
same() {
  local name=$1; shift
  local ls=0 ws=0
  "$LINUX" "$@" >"$tmp/linux.out" 2>/dev/null || ls=$?
  win "$@" >"$tmp/win.out" 2>/dev/null || ws=$?
  [[ $ls == "$ws" ]] || fail "$name: status $ws under Wine, $ls on Linux"
  cmp -s "$tmp/linux.out" "$tmp/win.out" || { diff -u "$tmp/linux.out" "$tmp/win.out" | head -20; fail "$name: output differs"; }
  pass "$name"
}

# --- command line
win --version | grep -Eq '^ovk v[0-9.]+ \(' || fail "--version"
pass "--version"
same "usage" 
same "help" help
same "unknown command" LS
same "bad option" ls --nope

# --- reports: the fixture of tests/e2e/cli_reports.sh
logs="$tmp/logs"
. "$root/tests/e2e/fixtures/report_logdir.sh"
same "ls" ls --logdir "$logs"
same "ls --project" ls --logdir "$logs" --project vision
same "ls no runs" ls --logdir "$logs" --project nosuch
same "show" show 3f2a --logdir "$logs"
same "show full id" show --logdir="$logs" 3f2a0b1c-d4e5-46f7-8899-aabbccddeeff
same "show without run.db" show 22222222 --logdir "$logs"
same "show upper case" show 3F2A --logdir "$logs"
same "ls --json" ls --json --logdir "$logs" --project vision

# --- serve: the API and the dashboard to curl from Linux, the same bodies as Linux's server
port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
up() { for _ in $(seq 1 300); do curl -sf -m 2 "http://127.0.0.1:$1/health" >/dev/null 2>&1 && return 0; sleep 0.1; done; return 1; }
wport=$(port); lport=$(port)
win serve --logdir "$logs" --host 127.0.0.1 --port "$wport" --open=false >"$tmp/serve.log" 2>&1 & pids+=($!)
"$LINUX" serve --logdir "$logs" --host 127.0.0.1 --port "$lport" --open=false >/dev/null 2>&1 & pids+=($!)
up "$wport" || { cat "$tmp/serve.log" >&2; fail "serve did not answer under Wine"; }
up "$lport" || fail "serve did not answer on Linux"
# File times carry nanoseconds on Linux and 100 ns units on Windows: compared to the second.
seconds() { sed -E 's/(T[0-9:]{8})\.[0-9]+Z/\1Z/g'; }
for path in /api/v1/projects /api/v1/projects/vision/runs /; do
  curl -sf "http://127.0.0.1:$wport$path" | seconds >"$tmp/win.body" || fail "serve $path under Wine"
  curl -sf "http://127.0.0.1:$lport$path" | seconds >"$tmp/linux.body" || fail "serve $path on Linux"
  cmp -s "$tmp/win.body" "$tmp/linux.body" || { diff <(tr , "\n" <"$tmp/linux.body") <(tr , "\n" <"$tmp/win.body") | head; fail "serve $path: the bodies differ"; }
done
grep -q '"vision"' "$tmp/win.body" 2>/dev/null || grep -qi '<html' "$tmp/win.body" || fail "serve /: no page"
pass "serve /api/v1/projects, runs and index.html"

# --- cloud status against the fake cloud, and the configuration folder
KEY="sk-live-0123456789abcdef"
mkdir -p "$tmp/bin" && printf '#!/bin/sh\n' >"$tmp/bin/xdg-open" && chmod +x "$tmp/bin/xdg-open"
export PATH="$tmp/bin:$PATH"
"$FAKE" --port-file "$tmp/fakeport" --log "$tmp/requests" --key "$KEY" \
  --teams '[{"slug":"me","is_personal":true}]' & pids+=($!)
for _ in $(seq 1 600); do [[ -s $tmp/fakeport ]] && break; sleep 0.05; done
URL="http://127.0.0.1:$(cat "$tmp/fakeport")"
ORVIK_API_KEY="$KEY" ORVIK_URL="$URL" same "cloud status (environment)" cloud status
cfg=$(winpath "$tmp/appdata")
win_env "set APPDATA=$cfg&& " cloud status | grep -q "^No credentials found" || fail "cloud status, logged out"
printf '%s\n' "$KEY" | win_env "set APPDATA=$cfg&& " cloud login --url "$URL" >"$tmp/login.out" 2>&1 ||
  { cat "$tmp/login.out" >&2; fail "cloud login"; }
grep -qF "Credentials saved to $cfg\\orvik/credentials.json" "$tmp/login.out" || { cat "$tmp/login.out" >&2; fail "login: folder"; }
win_env "set APPDATA=$cfg&& " cloud status >"$tmp/status.out"
grep -qx "Linked to $URL as dev@example.com (key: ${KEY:0:12}...)" "$tmp/status.out" || { cat "$tmp/status.out" >&2; fail "status after login"; }
pass "cloud login and status with APPDATA"
prof=$(winpath "$tmp/profile")
win_env "set APPDATA=&& set USERPROFILE=$prof&& " cloud status | grep -q "^No credentials found" || fail "status without APPDATA"
pass "cloud status without APPDATA"

# --- the default log folder: LOCALAPPDATA, else the profile's AppData\Local
local_=$(winpath "$tmp/local")
win_env "set LOCALAPPDATA=$local_&& " ls | grep -qxF "Logdir: $local_\\orvik\\logs" || fail "log folder from LOCALAPPDATA"
[[ -d $tmp/local/orvik/logs ]] || fail "ls did not create the log folder under LOCALAPPDATA"
win_env "set LOCALAPPDATA=&& set USERPROFILE=$prof&& " ls | grep -qxF "Logdir: $prof\\AppData\\Local\\orvik\\logs" ||
  fail "log folder without LOCALAPPDATA"
pass "default log folder with and without LOCALAPPDATA"

# --- the unit tests
(cd "$wbuild" && ctest --output-on-failure --timeout 600 -j 2) || fail "unit tests under Wine"
echo "All Windows checks passed."

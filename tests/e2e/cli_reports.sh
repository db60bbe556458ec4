#!/usr/bin/env bash
# `ovk ls`, `ovk list` and `ovk show` on a small hand-made log directory, byte for byte.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/fixtures/on_error.sh"
: "${OVK:?OVK must name the ovk executable}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export TZ=UTC HOME="$tmp/home"
logs="$tmp/logs"
fail() { echo "FAIL: $*" >&2; exit 1; }

expect() {  # expect NAME WANT_STATUS WANT_STDOUT_FILE CMD...
  local name=$1 want_status=$2 want=$3; shift 3
  local status=0
  "$@" >"$tmp/out" 2>"$tmp/err" || status=$?
  [[ $status == "$want_status" ]] || { cat "$tmp/err" >&2; fail "$name: status $status, want $want_status"; }
  if ! diff -u "$want" "$tmp/out"; then fail "$name: output differs"; fi
}

# An absent log directory is created and reported empty.
printf 'No projects found.\nLogdir: %s\n' "$logs" >"$tmp/want"
expect "empty ls" 0 "$tmp/want" "$OVK" ls --logdir "$logs"
[[ -d "$logs" ]] || fail "ls did not create the log directory"

. "$(dirname "${BASH_SOURCE[0]}")/fixtures/report_logdir.sh"

cat >"$tmp/want" <<'OUT'
PROJECT  RUNS  LAST UPDATED
-------  ----  ------------
vision   3     2024-03-06 10:00
x        1     2023-01-01 00:00
OUT
expect "projects" 0 "$tmp/want" "$OVK" ls --logdir "$logs"
expect "list alias" 0 "$tmp/want" "$OVK" list -logdir="$logs"

cat >"$tmp/want" <<'OUT'
Project: vision (3 runs)

RUN ID        NAME             STATUS     CREATED
------        ----             ------     -------
11111111-222  vit small        running    2024-03-06 10:00
3f2a0b1c-d4e  resnet-baseline  completed  2024-03-05 07:08
22222222-222  no-start         failed     -
OUT
expect "runs" 0 "$tmp/want" "$OVK" ls --logdir "$logs" --project vision

printf "No runs found in project 'nosuch'.\n" >"$tmp/want"
expect "no runs" 0 "$tmp/want" "$OVK" ls --logdir "$logs" --project nosuch

cat >"$tmp/want" <<'OUT'
Run: resnet-baseline
ID:  3f2a0b1c-d4e5-46f7-8899-aabbccddeeff
Status: completed
Started: 2024-03-05 07:08:09

Config:
  aug:    [1 x]
  decay:  1e-05
  lr:     0.0001
  none:   <nil>
  opt:    map[a:adam b:1]
  steps:  1e+06

Tags: a, b

Metrics:
  NAME       LATEST  MIN     MAX     COUNT
  ----       ------  ---     ---     -----
  loss       0.5000  0.5000  2.0000  3
  train/acc  0.7500  0.2500  0.7500  2
OUT
expect "show prefix" 0 "$tmp/want" "$OVK" show 3f2a --logdir "$logs"
expect "show options first" 0 "$tmp/want" "$OVK" show --logdir "$logs" 3f2a0b1c
expect "show joined option" 0 "$tmp/want" "$OVK" show --logdir="$logs" 3f2a0b1c-d4e5-46f7-8899-aabbccddeeff

# No run.db: the header is printed, then the metric names cannot be read.
printf 'Run: no-start\nID:  22222222-2222-4333-8444-555555555555\nStatus: failed\n\nTags: a, b\n\n' >"$tmp/want"
expect "show without run.db" 1 "$tmp/want" "$OVK" show 22222222 --logdir "$logs"
grep -q '^Error getting metrics: ' "$tmp/err" || fail "missing metrics error: $(cat "$tmp/err")"

: >"$tmp/want"
expect "show without id" 1 "$tmp/want" "$OVK" show --logdir "$logs"
printf 'Error: run ID required\nUsage: ovk show <run-id> --logdir ./logs\n' | diff - "$tmp/err" || fail "show usage"

# Identifiers compare against the canonical lower-case form.
expect "show upper case" 1 "$tmp/want" "$OVK" show 3F2A --logdir "$logs"
printf 'Error: run not found: 3F2A\n' | diff - "$tmp/err" || fail "unknown run error"

expect "bad option" 2 "$tmp/want" "$OVK" ls --nope
grep -q '^Usage of ls:' "$tmp/err" || fail "ls option list"

# Dispatch.
"$OVK" --version >"$tmp/want"
grep -q '^ovk v0\.1\.0 (' "$tmp/want" || fail "version: $(cat "$tmp/want")"
for v in -v version; do expect "version $v" 0 "$tmp/want" "$OVK" $v; done
"$OVK" >"$tmp/usage" 2>/dev/null && fail "no arguments must exit 1" || true
head -1 "$tmp/usage" | grep -qx 'ovk - ML experiment tracking' || fail "usage text"
expect "help" 0 "$tmp/usage" "$OVK" help
expect "unknown" 1 "$tmp/usage" "$OVK" LS
printf 'Unknown command: LS\ndid you mean ls?\n\n' | diff - "$tmp/err" || fail "unknown command message"
# A report is not written to a terminal: one line says how to write the file.
status=0
script -qec "'$OVK' report 3f2a --logdir '$logs'" /dev/null >"$tmp/out" 2>&1 || status=$?
[[ $status == 1 ]] || fail "report to a terminal: status $status"
[[ $(tr -d '\r' <"$tmp/out") == "Error: a report is an HTML file: write it with --output report.html (or > report.html)" ]] ||
  fail "report to a terminal: $(cat "$tmp/out")"

# Words a command does not take are refused with status 2 and a hint, never ignored.
while IFS='|' read -r args want; do
  status=0
  # shellcheck disable=SC2086
  "$OVK" $args >/dev/null 2>"$tmp/err" || status=$?
  [[ $status == 2 ]] || fail "ovk $args: status $status"
  [[ $(cat "$tmp/err") == "$want" ]] || fail "ovk $args: $(cat "$tmp/err")"
done <<EOF2
--logdir $logs ls|unexpected argument 'ls' (did you mean: ovk ls --logdir $logs?)
ls vision-resnet|unexpected argument 'vision-resnet' (did you mean --project vision-resnet?)
show 3f2a 9b1c --logdir $logs|unexpected argument '9b1c'
tui somewhere|unexpected argument 'somewhere'
EOF2
"$OVK" -help >/dev/null 2>"$tmp/err" || true
grep -q '^Usage of serve:' "$tmp/err" || fail "-help goes to serve"

# diff tells a number from a text of the same digits, and a null from a missing key.
mk() {  # mk FOLDER ID CONFIG
  mkdir -p "$tmp/difflogs/p/$1"
  printf '{"id":"%s","name":"%s","status":"completed"}' "$2" "$1" >"$tmp/difflogs/p/$1/meta.json"
  printf '%s' "$3" >"$tmp/difflogs/p/$1/config.json"
}
mk one 55555555-2222-4333-8444-555555555555 '{"lr":0.001,"n":null,"s":"x","t":"null"}'
mk two 66666666-2222-4333-8444-555555555555 '{"lr":"0.001","s":"x","t":null}'
"$OVK" diff 5555 6666 --logdir "$tmp/difflogs" >"$tmp/out" 2>"$tmp/err" || true
for row in '  lr +0\.001 +"0\.001"' '  n +null +-' '  t +"null" +null'; do
  grep -Eqx "$row" "$tmp/out" || fail "diff row /$row/: $(cat "$tmp/out" "$tmp/err")"
done
if grep -q '^  s ' "$tmp/out"; then fail "diff shows an equal key: $(cat "$tmp/out")"; fi
# Metric values to six significant digits, right-aligned in their columns.
for run in one:0.123456789012345 two:20.5; do
  sqlite3 "$tmp/difflogs/p/${run%%:*}/run.db" "CREATE TABLE metrics (name TEXT, step INTEGER, value REAL, time REAL);
    INSERT INTO metrics VALUES ('loss', 1, ${run#*:}, 1767225600);"
done
"$OVK" diff 5555 6666 --logdir "$tmp/difflogs" >"$tmp/out" 2>"$tmp/err" || true
grep -qx '  loss    latest    0.123457  20.5 (+20.3765)' "$tmp/out" || fail "diff metric row: $(cat "$tmp/out" "$tmp/err")"
grep -qx '  METRIC                 one              two' "$tmp/out" || fail "diff metric heading: $(cat "$tmp/out")"

# Standard output that cannot be written: every command ends with 1 and says why.
for cmd in "ls" "ls --project vision" "ls --filter loss<1" "show 3f2a" "diff 3f2a 3f2a" "__complete projects" \
  "__complete runs" "ls --json" "export 3f2a" "--help" "--version"; do
  status=0
  # shellcheck disable=SC2086
  "$OVK" $cmd --logdir "$logs" >/dev/full 2>"$tmp/err" || status=$?
  [[ $cmd == --* ]] && { status=0; "$OVK" $cmd >/dev/full 2>"$tmp/err" || status=$?; }
  [[ $status == 1 ]] || fail "$cmd to a full device: status $status"
  grep -q '^Error: write standard output: ' "$tmp/err" || fail "$cmd to a full device: $(cat "$tmp/err")"
done

# Hand-over to the external program replaces the process and keeps the arguments.
mkdir -p "$tmp/bin"
printf '#!/bin/sh\necho "orvik:$*"\nexit 7\n' >"$tmp/bin/orvik"
chmod +x "$tmp/bin/orvik"
status=0; out=$(PATH="$tmp/bin:/usr/bin:/bin" "$OVK" runs list --project team/app) || status=$?
[[ $status == 7 && $out == "orvik:runs list --project team/app" ]] || fail "hand-over: $status $out"
status=0; PATH="/usr/bin:/bin" "$OVK" jobs >/dev/null 2>"$tmp/err" || status=$?
[[ $status == 1 ]] && grep -q 'Cloud commands require the orvik Python package.' "$tmp/err" || fail "missing orvik"
echo "cli reports: ok"

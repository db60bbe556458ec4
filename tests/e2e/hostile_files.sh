#!/usr/bin/env bash
# `ovk ls` and `ovk show` on a log directory with hostile files: names that carry terminal
# control sequences print them as "?", and a FIFO or device as meta.json, a deeply nested
# config.json or a byte that is not UTF-8 neither hangs, crashes nor hides other runs.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/fixtures/on_error.sh"
: "${OVK:?OVK must name the ovk executable}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export TZ=UTC HOME="$tmp/home"
logs="$tmp/logs"
fail() { echo "FAIL: $*" >&2; exit 1; }

expect() {  # expect NAME WANT_STDOUT_FILE ARGS... (must succeed within the time limit)
  local name=$1 want=$2; shift 2
  local status=0
  timeout 60 "$OVK" "$@" --logdir "$logs" >"$tmp/out" 2>"$tmp/err" || status=$?
  [[ $status == 0 ]] || { cat "$tmp/err" >&2; fail "$name: status $status"; }
  diff -u "$want" "$tmp/out" || fail "$name: output differs"
  if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]\|\xc2[\x80-\x9f]' "$tmp/out"; then fail "$name: control characters"; fi
  invisible "$name" "$tmp/out"
}
# Fails when the file holds a direction override, isolate or mark, or a zero-width character.
invisible() {
  if LC_ALL=C grep -q $'\xe2\x80[\x8b-\x8f\xaa-\xae]\|\xe2\x81[\xa0-\xa4\xa6-\xa9]' "$2"; then
    fail "$1: invisible characters"
  fi
}

p=$'evil\e[2J'
mkdir -p "$logs/$p/r1" "$logs/$p/fifo" "$logs/$p/zero" "$logs/$p/latin"
printf '{"id":"3f2a0b1c-d4e5-46f7-8899-aabbccddeeff","name":"n\\u001b]0;owned\\u0007!","status":"done\\u009b31m",%s}' \
  '"started_at":"2024-03-05T07:08:09Z","tags":["t\u001b]52;c;eA==\u0007"]' >"$logs/$p/r1/meta.json"
printf '{"k\\u001b[1m":"v"}' >"$logs/$p/r1/config.json"
sqlite3 "$logs/$p/r1/run.db" <<'SQL'
CREATE TABLE metrics (name TEXT, step INTEGER, value REAL, time REAL);
INSERT INTO metrics VALUES ('loss' || char(27) || '[31m', 0, 0.5, 1709615289);
SQL
mkfifo "$logs/$p/fifo/meta.json"
ln -s /dev/zero "$logs/$p/zero/meta.json"
printf '{"id":"11111111-2222-4333-8444-555555555555","name":"caf\xe9","started_at":"2024-03-04 00:00:00Z"}' \
  >"$logs/$p/latin/meta.json"
{ printf '{"a":'; printf '%50000s' '' | tr ' ' '['; printf '%50000s' '' | tr ' ' ']'; printf '}'; } \
  >"$logs/$p/latin/config.json"

cat >"$tmp/want" <<'OUT'
PROJECT   RUNS  LAST UPDATED
-------   ----  ------------
evil?[2J  2     2024-03-05 07:08
OUT
expect "projects" "$tmp/want" ls

cat >"$tmp/want" <<'OUT'
Project: evil?[2J (2 runs)

RUN ID        NAME          STATUS    CREATED
------        ----          ------    -------
3f2a0b1c-d4e  n?]0;owned?!  done?31m  2024-03-05 07:08
11111111-222  caf�                    -
OUT
expect "runs" "$tmp/want" ls --project "$p"

cat >"$tmp/want" <<'OUT'
Run: n?]0;owned?!
ID:  3f2a0b1c-d4e5-46f7-8899-aabbccddeeff
Status: done?31m
Started: 2024-03-05 07:08:09

Config:
  k?[1m:  v

Tags: t?]52;c;eA==?

Metrics:
  NAME       LATEST  MIN     MAX     COUNT
  ----       ------  ---     ---     -----
  loss?[31m  0.5000  0.5000  0.5000  1
OUT
expect "show" "$tmp/want" show 3f2a

printf 'Run: caf\xef\xbf\xbd\nID:  11111111-2222-4333-8444-555555555555\nStatus: \n\nNo metrics recorded.\n' >"$tmp/want"
sqlite3 "$logs/$p/latin/run.db" 'CREATE TABLE metrics (name TEXT, step INTEGER, value REAL, time REAL);'
expect "show beside a fifo" "$tmp/want" show 11111111
# Names that would show reversed or shift the columns: each invisible character is one "?".
logs="$tmp/bidi-logs"
mkdir -p "$logs/bidi/r"
printf '{"id":"44444444-2222-4333-8444-555555555555","name":"a\u202egnp.exe","status":"completed",%s}' \
  '"started_at":"2024-03-05T07:08:09Z","tags":["\u2066t\u2069"]' >"$logs/bidi/r/meta.json"
sqlite3 "$logs/bidi/r/run.db" <<'SQL'
CREATE TABLE metrics (name TEXT, step INTEGER, value REAL, time REAL);
INSERT INTO metrics VALUES ('x' || char(8203) || 'loss', 0, 0.5, 1709615289);
SQL
cat >"$tmp/want" <<'OUT'
Project: bidi (1 runs)

RUN ID        NAME       STATUS     CREATED
------        ----       ------     -------
44444444-222  a?gnp.exe  completed  2024-03-05 07:08
OUT
expect "bidirectional names" "$tmp/want" ls --project bidi
cat >"$tmp/want" <<'OUT'
Run: a?gnp.exe
ID:  44444444-2222-4333-8444-555555555555
Status: completed
Started: 2024-03-05 07:08:09

Tags: ?t?

Metrics:
  NAME    LATEST  MIN     MAX     COUNT
  ----    ------  ---     ---     -----
  x?loss  0.5000  0.5000  0.5000  1
OUT
expect "show bidirectional names" "$tmp/want" show 44444444
"$OVK" diff 44444444 44444444 --all --logdir "$logs" >"$tmp/out" 2>&1 || true
grep -q 'a?gnp.exe' "$tmp/out" || fail "diff of bidirectional names: $(cat "$tmp/out")"
invisible "diff" "$tmp/out"
echo "hostile files: ok"

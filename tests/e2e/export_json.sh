#!/usr/bin/env bash
# `ovk ls --json` and `ovk show --json` print what the HTTP API answers for the same log
# directory; `ovk export` writes one hostile-names run through every format and fails
# cleanly (status 1, nothing left behind) on bad input and on a full or unwritable output.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/fixtures/on_error.sh"
: "${OVK:?OVK must name the ovk executable}"
tmp=$(mktemp -d)
pid=
cleanup() {
  if [[ -n $pid ]]; then kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
export TZ=UTC HOME="$tmp/home" ORVIK_URL="" ORVIK_API_KEY=""
logs="$tmp/logs"
fail() { echo "FAIL: $*" >&2; exit 1; }

# One run whose metric names hold a comma, a quote, a line break, a control character and
# bytes that are not UTF-8, with infinite values; a second run with other config keys.
id=3f2a0b1c-d4e5-46f7-8899-aabbccddeeff
mkdir -p "$logs/p/r1" "$logs/p/r2"
printf '{"id":"%s","name":"a,\\"b\\"","status":"completed","tags":["x","y,z"],%s}' "$id" \
  '"started_at":"2024-03-05T07:08:09Z","ended_at":"2024-03-05T08:08:09Z","duration_seconds":3600' \
  >"$logs/p/r1/meta.json"
printf '{"opt":{"lr":0.001,"betas":[0.9,0.99]},"seed":7,"note":null}' >"$logs/p/r1/config.json"
sqlite3 "$logs/p/r1/run.db" <<'SQL'
CREATE TABLE metrics (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, step INTEGER NOT NULL,
                      value REAL NOT NULL, time REAL NOT NULL);
INSERT INTO metrics (name, step, value, time) VALUES
  ('a,b', 0, 0.5, 1709622489.25), ('q"t', 0, 9e999, 1709622489), ('nl' || char(10) || 'x', 1, -9e999, 1709622490),
  ('c' || char(1), 2, 1e-7, 1709622491), (CAST(X'6361ff' AS TEXT), 3, 2, 1709622492), ('a,b', 1, 0.25, 1709622493);
SQL
printf '{"id":"11111111-2222-4333-8444-555555555555","name":"r2","status":"running","started_at":"2024-03-04T00:00:00Z"}' \
  >"$logs/p/r2/meta.json"
printf '{"batch":32}' >"$logs/p/r2/config.json"

run() { "$OVK" "$@" --logdir "$logs"; }

# --- JSON documents equal the API's.
port=
for _ in $(seq 1 100); do
  p=$((20000 + RANDOM % 40000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then port=$p; break; fi
done
"$OVK" serve --logdir "$logs" --host 127.0.0.1 --port "$port" --open=false >"$tmp/serve.log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do curl -sf "http://127.0.0.1:$port/health" >/dev/null && break; sleep 0.1; done
api() { curl -sf "http://127.0.0.1:$port/api/v1/$1" | jq -S .; }
same() {  # same NAME API_JSON OVK_JSON
  diff -u <(echo "$2") <(echo "$3") || fail "$1: ovk --json differs from the API"
}
same "projects" "$(api projects)" "$(run ls --json | jq -S .)"
same "runs" "$(api projects/p/runs)" "$(run ls --json --project p | jq -S .)"
same "no runs" "$(api projects/none/runs)" "$(run ls --json --project none | jq -S .)"
same "run" "$(api runs/$id)" "$(run show 3f2a --json | jq -S .run)"
same "summary" "$(api runs/$id/metrics/summary)" "$(run show 3f2a --json | jq -S .metrics)"
[[ $(run ls --json | wc -l) == 1 ]] || fail "ls --json: more than one line"
status=0; run show nope --json >"$tmp/out" 2>"$tmp/err" || status=$?
[[ $status == 1 && ! -s $tmp/out && -s $tmp/err ]] || fail "show --json of an unknown run: status $status"

# --- Samples, every format.
printf '%s\r\n' 'run,metric,step,value,time' \
  "$id,\"a,b\",0,0.5,2024-03-05T07:08:09.25Z" \
  "$id,\"q\"\"t\",0,inf,2024-03-05T07:08:09Z" \
  "$id,\"nl"$'\n'"x\",1,-inf,2024-03-05T07:08:10Z" \
  "$id,c"$'\x01'",2,1e-7,2024-03-05T07:08:11Z" \
  "$id,ca"$'\xff'",3,2,2024-03-05T07:08:12Z" \
  "$id,\"a,b\",1,0.25,2024-03-05T07:08:13Z" >"$tmp/want.csv"
run export "$id" >"$tmp/got.csv"
cmp "$tmp/want.csv" "$tmp/got.csv" || fail "csv export differs"
run export 3f2a --format csv --output "$tmp/file.csv"
cmp "$tmp/want.csv" "$tmp/file.csv" || fail "csv export to a file differs"

run export "$id" --format jsonl >"$tmp/got.jsonl"
[[ $(wc -l <"$tmp/got.jsonl") == 6 ]] || fail "jsonl: want 6 lines"
jq -e -s '.[1].value == null and .[2].metric == "nl\nx" and .[3].metric == "c\u0001" and .[4].metric == "ca\ufffd"
  and .[0] == {"run": "'$id'", "metric": "a,b", "step": 0, "value": 0.5, "time": "2024-03-05T07:08:09.25Z"}' \
  "$tmp/got.jsonl" >/dev/null || fail "jsonl export: $(cat "$tmp/got.jsonl")"
run export "$id" --metric 'a,b' --metric 'q"t' --format jsonl | jq -e -s 'map(.metric) == ["a,b", "q\"t", "a,b"]' >/dev/null ||
  fail "--metric does not select"

# --- One row per run of the project.
run export --project p >"$tmp/got.csv"
sed -n 1p "$tmp/got.csv" | tr -d '\r' | grep -q '^id,name,status,tags,started,ended,duration,config.batch,config.note,config.opt.betas,config.opt.lr,config.seed,"metric.a,b.latest","metric.a,b.max","metric.a,b.min",' ||
  fail "project header: $(sed -n 1p "$tmp/got.csv")"
grep -q "^$id,\"a,\"\"b\"\"\",completed,\"\[\"\"x\"\",\"\"y,z\"\"\]\",2024-03-05T07:08:09Z,2024-03-05T08:08:09Z,3600,,,\"\[0.9,0.99\]\",0.001,7,0.25,0.5,0.25," \
  "$tmp/got.csv" || fail "project row: $(sed -n 2,3p "$tmp/got.csv")"
run export --project p --format jsonl | jq -e -s 'length == 2 and .[1]["config.batch"] == 32 and .[1]["metric.a,b.latest"] == null' \
  >/dev/null || fail "project jsonl"

# --- Failures: status 1, a message, nothing written and no file left behind.
mkdir "$tmp/dest"
expect_failure() {  # expect_failure NAME ARGS...
  local name=$1 status=0; shift
  "$@" >"$tmp/stdout" 2>"$tmp/stderr" || status=$?
  [[ $status == 1 ]] || fail "$name: status $status"
  [[ -s $tmp/stderr ]] || fail "$name: no message"
  [[ -z $(ls -A "$tmp/dest") ]] || fail "$name: left $(ls -A "$tmp/dest")"
}
expect_failure "unknown format" run export "$id" --format xml --output "$tmp/dest/x"
expect_failure "unknown metric" run export "$id" --metric nope --output "$tmp/dest/x"
expect_failure "unknown run" run export 99999999 --output "$tmp/dest/x"
expect_failure "unknown project" run export --project nope --output "$tmp/dest/x"
expect_failure "unwritable folder" run export "$id" --output "$tmp/dest/missing/x"
[[ ! -s $tmp/stdout ]] || fail "a failed export wrote to standard output"
expect_failure "full device" run export "$id" --output /dev/full
status=0; run export "$id" >/dev/full 2>"$tmp/stderr" || status=$?
[[ $status == 1 && -s $tmp/stderr ]] || fail "standard output on a full device: status $status"
# An output inside the log directory is refused, even through a link or "..": the run's
# files stay as they were.
sum_logs() { find "$logs" -type f -exec sha256sum {} + | sort; }
before=$(sum_logs)
ln -s "$logs/p/r1" "$tmp/into-logs"
for out in "$logs/p/r1/run.db" "$logs/p/r1/new.csv" "$tmp/dest/../logs/p/r1/meta.json" "$tmp/into-logs/run.db" "$logs"; do
  expect_failure "output $out" run export "$id" --output "$out"
  grep -q "inside the log directory" "$tmp/stderr" || fail "output $out: $(cat "$tmp/stderr")"
  expect_failure "report to $out" run report "$id" --output "$out"
done
[[ "$(sum_logs)" == "$before" ]] || fail "an output inside the log directory changed it"
# The longest name a file may have: its temporary name beside it fits too.
long=$(printf 'n%.0s' $(seq 254))
run export "$id" --output "$tmp/dest/$long" || fail "export to a 254-byte name"
[[ -s "$tmp/dest/$long" && $(ls -A "$tmp/dest" | wc -l) == 1 ]] || fail "export to a 254-byte name: $(ls -A "$tmp/dest")"
rm -f "$tmp/dest/$long"
# A file size limit makes the writes fail half way: the partial file is removed.
(trap '' XFSZ; ulimit -f 1; expect_failure "file too large" run export --project p --format jsonl --output "$tmp/dest/big" ) ||
  fail "file too large"
sqlite3 "$logs/p/r1/run.db" "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 20000)
  INSERT INTO metrics (name, step, value, time) SELECT 'loss', 10 + i, 0.5, 1709622500 + i FROM c;"
(trap '' XFSZ; ulimit -f 64; expect_failure "file too large" run export "$id" --output "$tmp/dest/big") || fail "file too large"
echo "json and export: ok"

#!/usr/bin/env bash
# The run filter language through the real binary: `ovk ls --filter/--sort --json` and the
# run list endpoint answer each expression with the same runs in the same order; bad
# expressions fail with their position on both; `ovk diff` shows only what differs.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/fixtures/on_error.sh"
: "${OVK:?OVK must name the ovk executable}"
: "${OVK_DEMO:?OVK_DEMO must name the demo generator}"
tmp=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill $pid 2>/dev/null; rm -rf "$tmp"' EXIT
export TZ=UTC HOME="$tmp/home" ORVIK_NO_CACHE=1
fail() { echo "FAIL: $*" >&2; exit 1; }
logs="$tmp/logs"
"$OVK_DEMO" --out "$logs" --now 1767225600 >/dev/null

port=$((20000 + RANDOM % 20000))
"$OVK" serve --logdir "$logs" --port "$port" >"$tmp/serve.log" 2>&1 &
pid=$!
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/health" >/dev/null && break; sleep 0.1; done

ids() { node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>console.log((JSON.parse(s)||[]).map(r=>r.id).join(" ")))'; }
api() {  # api PROJECT EXPR SORT
  curl -sfG "http://127.0.0.1:$port/api/v1/projects/$1/runs" --data-urlencode "filter=$2" \
    --data-urlencode "sort=$3" --data-urlencode "limit=1000"
}

cases=(
  "vision-resnet|resnet|name"
  "vision-resnet|min(val/loss) < 0.6 and config.lr <= 1e-3|-min(val/loss)"
  "vision-resnet|status = completed or tag ~ \"^base\"|started"
  "gpt-small|not config.dropout > 0|config.dropout"
  "rl-cartpole|max(episode/reward) > 0 or config.gamma = 0.99|-count(episode/reward)"
  "vision-resnet|config.missing = 1|name"
  "vision-resnet|resnet|status,-name"
  "gpt-small|not config.dropout > 0|config.dropout,-started,name"
)
for c in "${cases[@]}"; do
  IFS='|' read -r project expr sort <<<"$c"
  cli=$("$OVK" ls --logdir "$logs" --project "$project" --filter "$expr" --sort "$sort" --json | ids)
  web=$(api "$project" "$expr" "$sort" | ids)
  [[ "$cli" == "$web" ]] || fail "'$expr' sorted by $sort: ls gives [$cli], the API [$web]"
done
# Every project at once: the same runs as the projects one by one.
all=$("$OVK" ls --logdir "$logs" --filter "status = completed" --json | ids | tr ' ' '\n' | sort)
each=$(for p in vision-resnet gpt-small rl-cartpole; do api "$p" "status = completed" "" | ids; done | tr ' ' '\n' | grep . | sort)
[[ "$all" == "$each" ]] || fail "ls --filter over every project differs from the projects one by one"
[[ -n "$all" ]] || fail "no completed runs in the demo"

# A bad expression: status 1 and the position on the command line, 400 with it over HTTP.
if "$OVK" ls --logdir "$logs" --filter "min(val/loss < 1" >"$tmp/out" 2>"$tmp/err"; then fail "a bad filter succeeded"; fi
grep -q 'invalid filter: at position 14: expected ")"' "$tmp/err" || fail "ls error: $(cat "$tmp/err")"
[[ ! -s "$tmp/out" ]] || fail "a bad filter printed to standard output"
code=$(curl -s -o "$tmp/body" -w '%{http_code}' -G "http://127.0.0.1:$port/api/v1/projects/vision-resnet/runs" \
  --data-urlencode 'filter=name ~ "("')
[[ $code == 400 ]] || fail "bad pattern: HTTP $code"
grep -q '"error":"invalid filter: at position 8: invalid regular expression' "$tmp/body" || fail "400 body: $(cat "$tmp/body")"

# The table form: a column per sort key, and the header with the count.
"$OVK" ls --logdir "$logs" --project vision-resnet --filter resnet --sort "-min(val/loss)" >"$tmp/table"
grep -q '^Project: vision-resnet: [0-9]* matching runs' "$tmp/table" || fail "table header: $(head -1 "$tmp/table")"
grep -q 'min(val/loss)$' "$tmp/table" || fail "no sort key column: $(sed -n 3p "$tmp/table")"

# diff: two runs of the same project, keys that differ only, then metrics with differences.
read -r a b _ <<<"$("$OVK" ls --logdir "$logs" --project vision-resnet --filter resnet --json | ids)"
"$OVK" diff "$a" "$b" --logdir "$logs" >"$tmp/diff"
grep -q '^Config (differences):' "$tmp/diff" || fail "diff: $(cat "$tmp/diff")"
grep -q '^  val/loss *latest ' "$tmp/diff" || fail "diff has no val/loss row: $(cat "$tmp/diff")"
grep -Eq '\([+-][0-9]' "$tmp/diff" || fail "diff shows no differences to the first run"
"$OVK" diff "$a" "$b" --all --logdir "$logs" >"$tmp/all"
(($(wc -l <"$tmp/all") >= $(wc -l <"$tmp/diff"))) || fail "diff --all shows fewer lines"
curl -sf "http://127.0.0.1:$port/api/v1/diff?runs=$a,$b" >"$tmp/diff.json" || fail "diff endpoint failed"
node -e '
const d = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
const differ = (row) => JSON.stringify(row.values[0]) !== JSON.stringify(row.values[1]);
if (d.runs.length !== 2 || !d.metrics.length || !d.config.every(differ)) process.exit(1);' "$tmp/diff.json" ||
  fail "diff endpoint: $(cat "$tmp/diff.json")"
if "$OVK" diff "$a" --logdir "$logs" 2>/dev/null; then fail "diff of one run succeeded"; fi
echo "run filters: ok"

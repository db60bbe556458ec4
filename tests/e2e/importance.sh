#!/usr/bin/env bash
# `ovk importance` on the demo's learning-rate search, whose accuracy follows lr alone: lr
# comes first in the table and in the JSON the server answers; too few runs and an unknown
# metric are said in words; a bad --agg is an error.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/fixtures/on_error.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
logs="$tmp/logs"
"${OVK_DEMO:?}" --out "$logs" --now 1704164645 --seed 7 >/dev/null
imp() { "$OVK" importance --logdir "$logs" --no-cache --project vision-resnet --metric val/accuracy "$@"; }

imp --filter 'tag = lr-search' >"$tmp/table"
[[ $(head -1 "$tmp/table") == "Parameter importance for val/accuracy (latest) over 12 runs" ]] || fail "header: $(head -1 "$tmp/table")"
[[ $(sed -n 3p "$tmp/table") == "  PARAMETER  "*"IMPORTANCE  CORRELATION" ]] || fail "columns: $(sed -n 3p "$tmp/table")"
[[ $(sed -n 4p "$tmp/table") == "  config.lr "* ]] || fail "lr is not first: $(cat "$tmp/table")"

imp --filter 'tag = lr-search' --agg max --json >"$tmp/json"
python3 - "$tmp/json" <<'PY' || fail "json: $(cat "$tmp/json")"
import json, sys
a = json.load(open(sys.argv[1]))
assert a["metric"] == "val/accuracy" and a["agg"] == "max" and a["runs"] == 12, a
assert a["params"][0]["key"] == "config.lr", a
assert abs(sum(p["importance"] for p in a["params"]) - 1) < 1e-9, a
PY

[[ $(imp --filter 'tag = lr-search and config.lr > 5e-3') == "Only 1 run has val/accuracy: parameter importance needs at least 5" ]] ||
  fail "too few runs: $(imp --filter 'tag = lr-search and config.lr > 5e-3')"
[[ $(imp --metric nope) == "No run has the metric nope" ]] || fail "no metric"
if imp --agg mean 2>"$tmp/err"; then fail "--agg mean was taken"; fi
[[ $(cat "$tmp/err") == "Error: agg must be latest, min or max" ]] || fail "bad agg: $(cat "$tmp/err")"
echo ok

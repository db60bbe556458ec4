#!/usr/bin/env bash
# `ovk export` of the 1,000,000-sample run of the store fixture (bench/store/fixture.sh) to
# CSV, against the sqlite3 tool writing the same rows (`sqlite3 -csv`, rows in logged
# order); median of five alternating runs, wall time and the largest resident size of each
# (/usr/bin/time). Target: within 1.5x of sqlite3, memory flat. Reports only.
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
exit 0

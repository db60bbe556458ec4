#!/usr/bin/env bash
# `ovk report` of 5 runs (10 metrics x 5,000 samples each) of the store fixture
# (bench/store/fixture.sh): wall time (median of five; target < 2 s), file size (target
# < 2 MB), and the time from navigation to the first chart drawn in headless Chromium opening
# the file from disk (median of five; target < 500 ms). Reports only.
# Usage: bench/report/run.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: bench/report/run.sh BUILD_DIR}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
for f in "$build/ovk" "$build/ovk-demo"; do
  [[ -x $f ]] || { echo "bench/report: $f missing; skipped"; exit 0; }
done
data="$build/bench-data/store"
source "$here/../store/fixture.sh"
benchFixture "$data" "$build/ovk-demo" bench/report || { echo "bench/report: generation failed; skipped"; exit 0; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home"
ids=$(for m in $(ls "$data"/runs/bench-0/*/meta.json | head -n 5); do sed -n 's/.*"id": *"\([^"]*\)".*/\1/p' "$m" | head -n 1; done)

for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  # shellcheck disable=SC2086
  "$build/ovk" report $ids --logdir "$data/runs" --output "$tmp/report.html" || { echo "bench/report: ovk report failed"; exit 0; }
  echo $(($(date +%s%N) - start)) >>"$tmp/times"
done
nanos=$(sort -n "$tmp/times" | sed -n 3p)
bytes=$(stat -c %s "$tmp/report.html")
awk -v ns="$nanos" -v b="$bytes" 'BEGIN {
  printf "  report of 5 runs x 10 metrics: %.2f s (target < 2 s), %d bytes (%.2f MB; target < 2 MB)\n", ns / 1e9, b, b / 1e6 }'

if [[ -x /usr/bin/chromium && -d "$source/web/node_modules/playwright-core" ]]; then
  node "$here/first_chart.mjs" "$tmp/report.html" "$source" || echo "bench/report: the browser run failed"
else
  echo "bench/report: chromium or web/node_modules missing; time to first chart skipped"
fi
exit 0

#!/usr/bin/env bash
# Finding runs at sweep size and as a user meets it:
#   1. `ovk serve` with 10,000 runs in one project (ovk-demo --size bench-many): the run list
#      filtered by a metric aggregate and a configuration value and sorted by a metric
#      aggregate, first request (cold) and then 200 requests in a row (warm: median, 95th
#      percentile and the slowest, which includes the periodic look at the files), and a
#      filter by a configuration path of 2,040 dots against a plain one;
#   2. `ovk ls --filter` against `ovk ls` on every project of the bench/store log directory
#      (200 runs x 10 metrics x 5,000 samples), index cache warm, medians of 5.
# Never fails the build.
# Usage: bench/filter/run.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: bench/filter/run.sh BUILD_DIR}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
command -v curl >/dev/null || { echo "bench/filter: curl missing; skipped"; exit 0; }
[[ -x $build/ovk && -x $build/ovk-demo ]] || { echo "bench/filter: build first; skipped"; exit 0; }

many="$build/bench-data/many"
if [[ ! -f "$many/.complete" ]]; then
  echo "bench/filter: generating 10,000 runs in $many"
  rm -rf "$many" && "$build/ovk-demo" --out "$many/logs" --size bench-many --now 1767225600 && touch "$many/.complete" ||
    { echo "bench/filter: generation failed; skipped"; exit 0; }
fi
data="$build/bench-data/store"
source "$here/../store/fixture.sh"
benchFixture "$data" "$build/ovk-demo" bench/filter || { echo "bench/filter: generation failed; skipped"; exit 0; }
tmp=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill $pid 2>/dev/null; rm -rf "$tmp"' EXIT
export XDG_CACHE_HOME="$tmp/cache"

ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
median() { sort -n | awk '{a[NR] = $1} END {print (NR ? a[int((NR + 1) / 2)] : 0)}'; }
pct() { sort -n | awk -v p="$1" '{a[NR] = $1} END {i = int(NR * p / 100); if (i < 1) i = 1; print a[i]}'; }

port=$((20000 + RANDOM % 20000))
"$build/ovk" serve --logdir "$many/logs" --port "$port" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/health" >/dev/null && break; sleep 0.1; done
url="http://127.0.0.1:$port/api/v1/projects/bench-many/runs"
query=(--data-urlencode "filter=min(val/loss) < 0.5 and config.optimizer.lr <= 0.002"
       --data-urlencode "sort=-max(val/accuracy)" --data-urlencode "limit=100")
one() { curl -sfG -o /dev/null -w '%{time_total}\n' "$url" "${query[@]}" | awk '{printf "%d\n", $1 * 1000}'; }
echo "serve, 10,000 runs, filter by min(val/loss) and config.optimizer.lr, sort by max(val/accuracy):"
echo "  cold: $(one) ms"
for _ in $(seq 200); do one; done >"$tmp/warm"
echo "  warm (200 requests): median $(median <"$tmp/warm") ms, p95 $(pct 95 <"$tmp/warm") ms, slowest $(sort -n "$tmp/warm" | tail -1) ms"
# A configuration path of 2,040 dots (the longest an expression allows) against a plain
# filter: path lookup is linear, so it should cost about the same.
deep=$(printf 'config.x%.0s' 1; for _ in $(seq 2040); do printf '.x'; done)
timed() { curl -sfG -o /dev/null -w '%{time_total}\n' "$url" --data-urlencode "filter=$1" | awk '{printf "%d\n", $1 * 1000}'; }
for _ in 1 2 3 4 5; do timed "$deep = 1"; timed "config.optimizer.lr = 1"; done >"$tmp/paths"
echo "  filter by a 2,040-dot config path vs by config.optimizer.lr (median of 5): $(awk 'NR % 2' "$tmp/paths" | median) vs $(awk 'NR % 2 == 0' "$tmp/paths" | median) ms"
kill $pid 2>/dev/null; wait $pid 2>/dev/null; pid=

runs="$data/runs"
projects=$(ls "$runs")
lsAll() { for p in $projects; do "$build/ovk" ls --logdir "$runs" --project "$p" "$@" >/dev/null || return 1; done; }
lsAll && lsAll --filter "min(val/loss) < 1"  # index cache warm
for _ in 1 2 3 4 5; do t=$(date +%s%N); lsAll; ms "$t"; done >"$tmp/plain"
for _ in 1 2 3 4 5; do t=$(date +%s%N); lsAll --filter "min(val/loss) < 1 and config.lr <= 5e-4" --sort "-max(val/accuracy)"; ms "$t"; done >"$tmp/filtered"
echo "ls over 200 runs (4 projects), index cache warm, median of 5:"
echo "  ovk ls: $(median <"$tmp/plain") ms; ovk ls --filter --sort: $(median <"$tmp/filtered") ms"

#!/usr/bin/env bash
# Grouped curves and parameter importance over 10,000 runs of 10 keys, warm, on a store set
# up as `ovk serve` sets it up, against FindRuns selecting the same runs (the floor both
# share). The log directory is generated once (a minute or two) into
# BUILD_DIR/bench-data/groups; delete that folder to regenerate. Never fails the build.
# Usage: bench/groups/run.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: bench/groups/run.sh BUILD_DIR}
build=$(cd "$build" && pwd)
bin="$build/bench/groups/bench_groups"
[[ -x $bin ]] || { echo "bench/groups: $bin missing (build first); skipped"; exit 0; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$build/bench-data/groups"
# Repetitions run in random order, so each call and its floor alternate; medians are kept.
OVK_BENCH_SWEEP="$build/bench-data/groups/logs" OVK_BENCH_CACHE="$tmp/cache" \
  "$bin" --benchmark_repetitions="${OVK_BENCH_REPETITIONS:-5}" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.5 || echo "bench/groups: exited with status $?"
exit 0

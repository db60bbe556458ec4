#!/usr/bin/env bash
# Runs every benchmark group: bench/<name>/run.sh when present, otherwise each built
# benchmark binary in BUILD_DIR/bench/<name>/. Benchmarks report; they never fail.
# Usage: bench/run.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: bench/run.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
for dir in "$here"/*/; do
  name=$(basename "$dir")
  echo "=== bench/$name"
  if [[ -x "$dir/run.sh" ]]; then
    "$dir/run.sh" "$build" || echo "bench/$name: exited with status $?"
  else
    found=0
    for exe in "$build/bench/$name"/*; do
      [[ -f $exe && -x $exe ]] || continue
      found=1
      "$exe" || echo "bench/$name: $(basename "$exe") exited with status $?"
    done
    ((found)) || echo "bench/$name: nothing built"
  fi
done
exit 0

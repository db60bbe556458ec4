#!/usr/bin/env bash
# Start-up: `ovk --version` against /bin/true, run side by side in alternating rounds
# (OVK_BENCH_STARTS starts of each per round, default 300, five rounds), with the number
# of shared libraries the executable loads. Target: within 3x of /bin/true. Reports only.
# Usage: bench/startup/run.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: bench/startup/run.sh BUILD_DIR}
ovk="$build/ovk"
[[ -x $ovk ]] || { echo "bench/startup: $ovk missing (build first); skipped"; exit 0; }
n=${OVK_BENCH_STARTS:-300}

# Microseconds per start of the command, over n starts.
per_start() {
  local t0 t1
  t0=$(date +%s%N)
  for ((i = 0; i < n; i++)); do "$@" >/dev/null; done
  t1=$(date +%s%N)
  echo $(((t1 - t0) / n / 1000))
}
median() { sort -n | sed -n 3p; }

ours=() floor=()
for _ in 1 2 3 4 5; do
  floor+=("$(per_start /bin/true)")
  ours+=("$(per_start "$ovk" --version)")
done
o=$(printf '%s\n' "${ours[@]}" | median) f=$(printf '%s\n' "${floor[@]}" | median)
echo "  shared libraries loaded by ovk: $(ldd "$ovk" | wc -l)"
awk -v o="$o" -v f="$f" 'BEGIN { printf "  ovk --version vs /bin/true: %d vs %d us per start (%.2fx; target <= 3x)\n", o, f, (f > 0 ? o / f : 0) }'
exit 0

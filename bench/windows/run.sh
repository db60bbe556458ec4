#!/usr/bin/env bash
# `ovk.exe show` on the 1,000,000-sample run under Wine against the Linux executable on the
# same files (target: within 1.5x): with the index cache warm, and with --no-cache, where the
# whole run is read; and Wine's own start-up cost (`ovk.exe --version`).
# Usage: bench/windows/run.sh [LINUX_BUILD_DIR] [WINDOWS_BUILD_DIR]
# Uses the log directories of bench/store (generated once into LINUX_BUILD_DIR/bench-data/store).
# A benchmark never fails the build: problems are reported and the script exits 0.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
wbuild=$(cd "${2:-$root/build-windows}" && pwd)
exe="$wbuild/ovk.exe" ovk="$build/ovk" demo="$build/ovk-demo" data="$build/bench-data/store"
for f in "$exe" "$ovk" "$demo"; do
  [[ -x $f ]] || { echo "bench/windows: $f missing (make build and make windows first); skipped"; exit 0; }
done
command -v wine >/dev/null || { echo "bench/windows: wine missing (scripts/bootstrap --windows); skipped"; exit 0; }
export WINEDEBUG=-all WINEPREFIX="$wbuild/wine"
[[ -f $WINEPREFIX/system.reg ]] || wineboot -i >/dev/null 2>&1
source "$root/bench/store/fixture.sh"
benchFixture "$data" "$demo" bench/windows || { echo "bench/windows: generation failed; skipped"; exit 0; }
meta=$(ls "$data"/big/*/*/meta.json 2>/dev/null | head -n 1)
id=$(sed -n 's/.*"id": *"\([^"]*\)".*/\1/p' "$meta" | head -n 1)

ms() { local a b; a=$(date +%s%N); "$@" >/dev/null 2>&1; b=$(date +%s%N); echo $(((b - a) / 1000000)); }
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
wine "$exe" --version >/dev/null 2>&1  # the first start of a prefix loads Wine's services
win=() lin=() start=() wcold=() lcold=()
for _ in 1 2 3 4 5; do
  win+=("$(ms wine "$exe" show "$id" --logdir "$data/big")")
  lin+=("$(ms "$ovk" show "$id" --logdir "$data/big")")
  start+=("$(ms wine "$exe" --version)")
  wcold+=("$(ms wine "$exe" show "$id" --logdir "$data/big" --no-cache)")
  lcold+=("$(ms "$ovk" show "$id" --logdir "$data/big" --no-cache)")
done
w=$(median "${win[@]}") l=$(median "${lin[@]}") s=$(median "${start[@]}")
wc=$(median "${wcold[@]}") lc=$(median "${lcold[@]}")
awk -v w="$w" -v l="$l" -v s="$s" -v wc="$wc" -v lc="$lc" 'BEGIN {
  printf "  %-46s wall %8.1f vs %8.1f ms (%.2f)\n", "show on the 1M-sample run: Wine vs Linux", w, l, (l > 0 ? w / l : 0)
  printf "  %-46s wall %8.1f ms\n", "ovk.exe --version under Wine (start-up)", s
  printf "  %-46s wall %8.1f vs %8.1f ms (%.2f)\n", "show without Wine start-up vs Linux", w - s, l, (l > 0 ? (w - s) / l : 0)
  printf "  %-46s wall %8.1f vs %8.1f ms (%.2f)\n", "show --no-cache (whole run read): Wine vs Linux", wc, lc, (lc > 0 ? wc / lc : 0)
}'
exit 0

#!/usr/bin/env bash
# Dashboard figures: gzip size of the built script and style sheet, and the comparison chart's
# drawing and hover-update times (five runs x 1,000 points) in headless Chromium against the real
# `ovk serve`. Reports only; never fails the build.
# Usage: bench/web/run.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: bench/web/run.sh BUILD_DIR}
src=$(cd "$(dirname "$0")/../.." && pwd)
dist="$src/web/dist"
if [[ -d "$dist/assets" ]]; then
  total=0
  for f in "$dist"/assets/*.js "$dist"/assets/*.css; do
    [[ -f $f ]] || continue
    raw=$(wc -c <"$f")
    gz=$(gzip -9 -c "$f" | wc -c)
    total=$((total + gz))
    printf '%-40s %8d bytes  %7d bytes gzip\n' "$(basename "$f")" "$raw" "$gz"
  done
  printf 'web: JS+CSS total %d bytes gzip (budget 256000)\n' "$total"
else
  echo "web: web/dist not built"
fi
if command -v node >/dev/null && [[ -d "$src/web/node_modules/playwright-core" && -x "$build/ovk" ]]; then
  OVK="$build/ovk" OVK_SOURCE_DIR="$src" node "$src/bench/web/chart.mjs" || echo "web: chart timing failed"
else
  echo "web: chart timing skipped (node, web/node_modules or $build/ovk missing)"
fi
exit 0

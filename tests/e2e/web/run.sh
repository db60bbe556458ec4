#!/usr/bin/env bash
# Runs one browser test of this folder with node: tests/e2e/web/run.sh NAME.mjs (env OVK,
# OVK_SOURCE_DIR). Fails when node, the dashboard's npm packages or /usr/bin/chromium are missing.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../fixtures/on_error.sh"
: "${OVK:?}" "${OVK_SOURCE_DIR:?}" "${1:?usage: run.sh NAME.mjs}"
if ! command -v node >/dev/null 2>&1 || [[ ! -d "$OVK_SOURCE_DIR/web/node_modules/playwright-core" ]]; then
  echo "$1: node or web/node_modules missing (run scripts/bootstrap)" >&2
  exit 1
fi
if [[ ! -x /usr/bin/chromium ]]; then
  echo "$1: /usr/bin/chromium missing (run scripts/bootstrap)" >&2
  exit 1
fi
exec node "$OVK_SOURCE_DIR/tests/e2e/web/$1"

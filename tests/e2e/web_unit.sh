#!/usr/bin/env bash
# The dashboard's pure rules (formats, ticks, smoothing, chart rows and zoom steps, config changes,
# series requests) under Vitest.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/fixtures/on_error.sh"
cd "${OVK_SOURCE_DIR:?}/web"
if ! command -v node >/dev/null 2>&1 || [[ ! -x node_modules/.bin/vitest ]]; then
  echo "web_unit: node or web/node_modules missing (run scripts/bootstrap)" >&2
  exit 1
fi
exec npx --no-install vitest run

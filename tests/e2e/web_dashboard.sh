#!/usr/bin/env bash
# The web dashboard in headless Chromium against the real `ovk serve` over a generated log directory.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/fixtures/on_error.sh"
: "${OVK:?}" "${OVK_SOURCE_DIR:?}"
if ! command -v node >/dev/null 2>&1 || [[ ! -d "$OVK_SOURCE_DIR/web/node_modules/playwright-core" ]]; then
  echo "web_dashboard: node or web/node_modules missing (run scripts/bootstrap)" >&2
  exit 1
fi
if [[ ! -x /usr/bin/chromium ]]; then
  echo "web_dashboard: /usr/bin/chromium missing (run scripts/bootstrap)" >&2
  exit 1
fi
exec node "$OVK_SOURCE_DIR/tests/e2e/web/dashboard.mjs"

#!/usr/bin/env bash
# The dashboard behind a real nginx under a path prefix, with a token and read-only
# (tests/e2e/web/behind_proxy.mjs). Needs nginx (nginx-light) and openssl besides the browser.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/fixtures/on_error.sh"
: "${OVK_SOURCE_DIR:?}"
for tool in /usr/sbin/nginx openssl curl; do
  command -v "$tool" >/dev/null 2>&1 || { echo "web_behind_proxy: $tool missing (run scripts/bootstrap)" >&2; exit 1; }
done
exec "$OVK_SOURCE_DIR/tests/e2e/web/run.sh" behind_proxy.mjs

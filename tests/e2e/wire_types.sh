#!/usr/bin/env bash
# The dashboard's wire types (web/src/api/wire.gen.ts) are what tools/wire-types prints from
# the record tables in src/store/records.h: a member added to a table reaches TypeScript.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/fixtures/on_error.sh"
src="${OVK_SOURCE_DIR:?}"
tool="${OVK_BUILD_DIR:?}/tools/wire-types/ovk-wire-types"
if ! diff -u "$src/web/src/api/wire.gen.ts" <("$tool"); then
  echo "FAIL: web/src/api/wire.gen.ts is stale; run: $tool > web/src/api/wire.gen.ts" >&2
  exit 1
fi

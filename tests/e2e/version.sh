#!/usr/bin/env bash
# One version: `ovk --version` prints the version of project() in CMakeLists.txt (the server's
# config answer takes it from the same generated header), and the dashboard's package.json
# carries the same one.
set -euo pipefail
src="${OVK_SOURCE_DIR:?}"
fail() { echo "FAIL: $*" >&2; exit 1; }

want=$(sed -n 's/^project(ovk VERSION \([0-9][0-9.]*\) .*/\1/p' "$src/CMakeLists.txt")
[[ -n "$want" ]] || fail "no version in project() of CMakeLists.txt"

[[ "$("${OVK:?}" --version)" == "ovk v$want" ]] || fail "ovk --version: $("$OVK" --version), want ovk v$want"

web=$(sed -n 's/^  "version": "\([^"]*\)",$/\1/p' "$src/web/package.json")
[[ "$web" == "$want" ]] || fail "web/package.json has version '$web', CMakeLists.txt $want"
echo "version $want: ovk and web/package.json agree"

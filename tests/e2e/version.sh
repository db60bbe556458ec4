#!/usr/bin/env bash
# One version: `ovk --version` prints the version of project() in CMakeLists.txt (the server's
# config answer takes it from the same generated header) and the commit the build is from,
# and the dashboard's package.json carries the same version. The commit header is written
# by cmake/BuildCommit.cmake at every build: the short hash, "unknown" outside a git work
# tree, and the file is left untouched when the commit has not changed.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/fixtures/on_error.sh"
src="${OVK_SOURCE_DIR:?}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

want=$(sed -n 's/^project(ovk VERSION \([0-9][0-9.]*\) .*/\1/p' "$src/CMakeLists.txt")
[[ -n "$want" ]] || fail "no version in project() of CMakeLists.txt"

got=$("${OVK:?}" --version)
[[ "$got" =~ ^ovk\ v$want\ \(([0-9a-f]{4,}|unknown)\)$ ]] || fail "ovk --version: $got, want ovk v$want (COMMIT)"
commit=${BASH_REMATCH[1]}
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$src" cat-file -e "$commit^{commit}" 2>/dev/null || fail "ovk --version names $commit, not a commit of $src"
fi

web=$(sed -n 's/^  "version": "\([^"]*\)",$/\1/p' "$src/web/package.json")
[[ "$web" == "$want" ]] || fail "web/package.json has version '$web', CMakeLists.txt $want"

header() { cmake -DSOURCE_DIR="$1" -DOUTPUT="$2" -P "$src/cmake/BuildCommit.cmake"; }
mkdir "$tmp/plain"
header "$tmp/plain" "$tmp/plain.h"
grep -q 'kBuildCommit = "unknown";' "$tmp/plain.h" || fail "outside a work tree: $(cat "$tmp/plain.h")"
if command -v git >/dev/null; then
  git init -q "$tmp/repo"
  git -C "$tmp/repo" -c user.name=t -c user.email=t@t commit -q --allow-empty -m one
  header "$tmp/repo" "$tmp/repo.h"
  grep -q "kBuildCommit = \"$(git -C "$tmp/repo" rev-parse --short HEAD)\";" "$tmp/repo.h" || fail "first commit"
  touch -d '2000-01-01' "$tmp/repo.h"
  header "$tmp/repo" "$tmp/repo.h"
  [[ $(stat -c %Y "$tmp/repo.h") == $(date -d '2000-01-01' +%s) ]] || fail "the unchanged header was rewritten"
  git -C "$tmp/repo" -c user.name=t -c user.email=t@t commit -q --allow-empty -m two
  header "$tmp/repo" "$tmp/repo.h"
  grep -q "kBuildCommit = \"$(git -C "$tmp/repo" rev-parse --short HEAD)\";" "$tmp/repo.h" || fail "after a new commit"
fi
echo "version $want ($commit): ovk, the commit header and web/package.json agree"

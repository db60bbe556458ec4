#!/usr/bin/env bash
# The man page ovk(1) renders without a warning and names every command of `ovk --help` and
# every option the commands define, so that it cannot fall behind them unnoticed.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/fixtures/on_error.sh"
: "${OVK:?OVK must name the ovk executable}"
src="${OVK_SOURCE_DIR:?}"
page="$src/docs/ovk.1"
fail() { echo "FAIL: $*" >&2; exit 1; }

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
[[ -z "$warnings" ]] || fail "groff warns about docs/ovk.1: $warnings"

# The commands listed by `ovk --help`, each with a section of its own.
commands=$("$OVK" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
[[ -n "$commands" ]] || fail "no commands in ovk --help"
for c in $commands; do
  grep -qE "^\.SS \"?([a-z]+, )*$c(,|\"|$)" "$page" || fail "docs/ovk.1 has no section for the command '$c'"
done

# Every option an option set registers (set.text("name", &target, ...) and the like), and
# every "--name" the commands look for themselves, in the page as text reads it.
options=$({
  grep -ohE '\.[a-z]+\("[a-z][a-z0-9-]*", *&' "$src"/src/cli/*.cpp | sed -E 's/.*\("([^"]*)".*/\1/'
  grep -ohE '"--[a-z][a-z0-9-]*' "$src"/src/cli/*.cpp | sed 's/^"--//'
} | sort -u)
[[ "$options" == *logdir* ]] || fail "found no options in src/cli"
text=$(groff -man -Tascii -P-cbou -rLL=2000n "$page")
missing=()
for o in $options; do
  grep -qE -- "--$o([^a-z0-9-]|$)" <<<"$text" || missing+=("--$o")
done
((${#missing[@]} == 0)) || fail "docs/ovk.1 does not document ${missing[*]}"
echo "man page: $(wc -w <<<"$commands") commands and $(wc -w <<<"$options") options documented"

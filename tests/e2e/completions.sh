#!/usr/bin/env bash
# Shell completions: the bash completion sourced into bash and called as bash calls it, the
# fish completion asked by fish, the zsh completion checked by zsh; the names they offer come
# from `ovk __complete`, which reads the log directory and writes nothing.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/fixtures/on_error.sh"
: "${OVK:?OVK must name the ovk executable}"
src="${OVK_SOURCE_DIR:?}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_CACHE_HOME="$tmp/cache" XDG_CONFIG_HOME="$tmp/config"
mkdir -p "$HOME"
logs="$tmp/logs"
fail() { echo "FAIL: $*" >&2; exit 1; }

run() {  # run PROJECT DIR ID
  mkdir -p "$logs/$1/$2"
  printf '{"id":"%s","name":"%s","project":"%s","status":"completed"}' "$3" "$2" "$1" >"$logs/$1/$2/meta.json"
}
run vision r1 3f2a0b1c-d4e5-46f7-8899-aabbccddeeff
run vision r2 3f9b0b1c-d4e5-46f7-8899-aabbccddeeff
run vision r3 11111111-2222-4333-8444-555555555555
run nlp q1 22222222-2222-4333-8444-555555555555
mkdir -p "$logs/vision/not-a-run"

# What bash offers for a command line whose last word (or word number CWORD, the command
# being word 0) is being completed.
bash_offers() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=${CWORD:-$(($# - 1))}; _ovk
    printf "%s\n" "${COMPREPLY[@]}"' _ "$src/completions/ovk.bash" "$OVK" "$@" | sort
}
expect() {  # expect WHAT WANT GOT
  [[ "$3" == "$2" ]] || fail "$1: offered [$3], want [$2]"
}
lines() { printf '%s\n' "$@"; }

# Every command of `ovk --help`, and every option each command's -h lists.
commands=$("$OVK" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
offered=$(bash_offers "")
for c in $commands; do
  grep -qx "$c" <<<"$offered" || fail "bash does not offer the command $c"
done
for c in $commands; do
  help=$("$OVK" "$c" -h 2>&1) || continue
  [[ "$help" == "Usage of"* ]] || continue
  offered=$(bash_offers "$c" --)
  for o in $(sed -n 's/^  -\([a-z][a-z0-9-]*\).*/\1/p' <<<"$help"); do
    grep -qx -- "--$o" <<<"$offered" || fail "bash does not offer --$o after $c"
    grep -qE -- "--$o(=|\\[)" "$src/completions/_ovk" || fail "zsh does not know --$o"
    grep -qE -- "-l $o( |$)" "$src/completions/ovk.fish" || fail "fish does not know --$o"
  done
done

# Names from the log directory on the line, in each way of writing the option.
expect "projects" "$(lines nlp vision)" "$(bash_offers ls --logdir "$logs" --project "")"
expect "projects after -logdir=" "$(lines vision)" "$(bash_offers ls "-logdir=$logs" --project v)"
expect "runs by prefix" "$(lines 3f2a0b1c-d4e5-46f7-8899-aabbccddeeff 3f9b0b1c-d4e5-46f7-8899-aabbccddeeff)" \
  "$(bash_offers show --logdir = "$logs" 3f)"
expect "one run" "3f2a0b1c-d4e5-46f7-8899-aabbccddeeff" "$(CWORD=2 bash_offers show 3f2 --logdir "$logs")"
expect "runs of one project" "22222222-2222-4333-8444-555555555555" \
  "$(bash_offers export --logdir "$logs" --project nlp "")"
expect "cloud" "$(lines login logout status)" "$(bash_offers cloud "")"
expect "formats" "$(lines csv jsonl)" "$(bash_offers export --format "")"

# Names that are shell syntax are offered quoted: the line, once entered, names the project
# and runs nothing.
hostile="$tmp/hostile"
for name in 'a;touch pwn' '$(touch x)' 'b`touch y`' "c'd" 'e f'; do
  mkdir -p "$hostile/$name/r"
  printf '{"id":"44444444-2222-4333-8444-555555555555","name":"r","project":"p","status":"completed"}' \
    >"$hostile/$name/r/meta.json"
done
mkdir -p "$tmp/cwd"
while IFS= read -r offer; do
  # What bash would run once the line is entered, in a folder where a command would leave files.
  got=$(cd "$tmp/cwd" && bash -c "printf '%s' $offer")
  [[ -d "$hostile/$got" ]] || fail "the offer [$offer] reads back as [$got], no project"
done < <(bash_offers ls --logdir "$hostile" --project "")
[[ -z "$(ls -A "$tmp/cwd")" ]] || fail "entering an offered name ran a command: $(ls -A "$tmp/cwd")"
[[ $(bash_offers ls --logdir "$hostile" --project "" | wc -l) == 5 ]] || fail "not every hostile name is offered"
expect "a quoted prefix" "$(lines "a\\;touch\\ pwn")" "$(bash_offers ls --logdir "$hostile" --project "'a;")"
expect "an escaped prefix" "$(lines 'e\ f')" "$(bash_offers ls --logdir "$hostile" --project 'e\ ')"

# fish asks the same names of the same helper.
fish_offers() {
  PATH="$(dirname "$OVK"):$PATH" fish -c 'source $argv[1]; complete -C $argv[2]' "$src/completions/ovk.fish" "$1" |
    cut -f1 | sort
}
expect "fish projects" "$(lines nlp vision)" "$(fish_offers "ovk ls --logdir $logs --project ")"
expect "fish runs" "3f2a0b1c-d4e5-46f7-8899-aabbccddeeff" "$(fish_offers "ovk show --logdir=$logs 3f2")"
zsh -n "$src/completions/_ovk" || fail "zsh -n completions/_ovk"
fish -n "$src/completions/ovk.fish" || fail "fish -n completions/ovk.fish"

# The helper only reads: a missing log directory stays missing, and no cache is written.
snapshot() { find "$tmp" -printf '%p %s %T@\n' | sort; }
before=$(snapshot)
[[ -z "$("$OVK" __complete projects)" ]] || fail "names from a missing default log directory"
[[ -z "$("$OVK" __complete runs --logdir "$tmp/none")" ]] || fail "names from a missing log directory"
"$OVK" __complete runs --logdir "$logs" >/dev/null
[[ "$(snapshot)" == "$before" ]] || fail "__complete wrote: $(diff <(echo "$before") <(snapshot))"
echo "completions: bash, fish and zsh"

#!/usr/bin/env bash
# The metrics index cache of `ovk ls` and `ovk show`: the same output with and without it,
# through appends, damaged, foreign and unwritable caches, a full disk and concurrent
# commands; and no file ever written into the log directory, even by a user who cannot.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/fixtures/on_error.sh"
: "${OVK:?OVK must name the ovk executable}" "${OVK_DEMO:?OVK_DEMO must name the demo generator}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
export TZ=UTC HOME="$tmp/home" XDG_CACHE_HOME="$tmp/cache"
logs="$tmp/logs"
fail() { echo "FAIL: $*" >&2; exit 1; }
"$OVK_DEMO" --out "$logs" --size small --now 1767225600 >/dev/null

# A run in WAL mode whose writer is gone: no -wal or -shm beside it.
wal_db=$(ls "$logs"/*/*/run.db | tail -n 1)
sqlite3 "$wal_db" "PRAGMA journal_mode=WAL; INSERT INTO metrics (name, step, value, time) VALUES ('wal/only', 1, 7, 1767225600);" >/dev/null
[[ ! -e "$wal_db-wal" && ! -e "$wal_db-shm" ]] || fail "fixture: WAL files left by sqlite3"
wal_run=$(sed -n 's/.*"id": *"\([^"]*\)".*/\1/p' "$(dirname "$wal_db")/meta.json" | head -n 1)
ids=$(sed -n 's/.*"id": *"\([^"]*\)".*/\1/p' "$logs"/*/*/meta.json | sort -u)
projects=$(cd "$logs" && ls -d */ | tr -d /)

report() {  # every report, in one stream
  "$OVK" ls --logdir "$logs" "$@"
  for p in $projects; do "$OVK" ls --logdir "$logs" --project "$p" "$@"; done
  for id in $ids; do "$OVK" show "$id" --logdir "$logs" "$@" || true; done
}
listing() { (cd "$logs" && find . -printf '%p %s %T@\n' | sort); }

listing >"$tmp/before"
report --no-cache >"$tmp/want" 2>&1
grep -q "wal/only" "$tmp/want" || fail "the WAL run's sample is not shown"
report >"$tmp/got" 2>&1
diff -u "$tmp/want" "$tmp/got" || fail "first cached reports differ"
cache=$(ls "$XDG_CACHE_HOME"/orvik/index-*.db)
format=$(sqlite3 "$cache" "SELECT value FROM meta WHERE key = 'format'")
report >"$tmp/got" 2>&1
diff -u "$tmp/want" "$tmp/got" || fail "reports from a warm cache differ"
ORVIK_NO_CACHE=1 XDG_CACHE_HOME="$tmp/other" report >"$tmp/got" 2>&1
diff -u "$tmp/want" "$tmp/got" || fail "reports with ORVIK_NO_CACHE differ"
[[ ! -e "$tmp/other" ]] || fail "ORVIK_NO_CACHE still created a cache"
listing >"$tmp/after"
diff -u "$tmp/before" "$tmp/after" || fail "the log directory changed"

# Appends show at once.
sqlite3 "$wal_db" "INSERT INTO metrics (name, step, value, time) VALUES ('wal/only', 2, 123.5, 1767225601);"
"$OVK" show "$wal_run" --logdir "$logs" >"$tmp/got"
grep -q "wal/only *123.5000" "$tmp/got" || { cat "$tmp/got"; fail "an appended sample is not shown"; }
report --no-cache >"$tmp/want" 2>&1
listing >"$tmp/before"

# Damaged, foreign, other-format and truncated caches are rebuilt; the output stays the same.
damage() {
  case $1 in
    garbage) head -c 5000 /dev/urandom >"$cache" ;;
    truncated) truncate -s 1500 "$cache" ;;
    foreign) sqlite3 "$cache" "UPDATE meta SET value = '/somewhere/else' WHERE key = 'logdir'" ;;
    format) sqlite3 "$cache" "UPDATE meta SET value = '99' WHERE key = 'format'" ;;
    entries) sqlite3 "$cache" "UPDATE runs SET data = x'00010203'" ;;
  esac
}
for kind in garbage truncated foreign format entries; do
  report >/dev/null 2>&1  # a valid cache to damage
  damage "$kind"
  report >"$tmp/got" 2>&1
  diff -u "$tmp/want" "$tmp/got" || fail "reports over a $kind cache differ"
  [[ $(sqlite3 "$cache" "SELECT value FROM meta WHERE key = 'format'") == "$format" ]] || fail "$kind cache was not rebuilt"
done

# No cache can be made: a file where the folder should be; a full disk.
touch "$tmp/not-a-folder"
XDG_CACHE_HOME="$tmp/not-a-folder" report >"$tmp/got" 2>&1
diff -u "$tmp/want" "$tmp/got" || fail "reports without a usable cache folder differ"
rm -f "$cache"
(trap "" XFSZ; ulimit -f 4; report 2>&1) | cat >"$tmp/got"
diff -u "$tmp/want" "$tmp/got" || fail "reports on a full disk differ"

# Several commands at once on one cache.
for i in 1 2 3 4; do report >"$tmp/par$i" 2>&1 & done
wait
for i in 1 2 3 4; do diff -u "$tmp/want" "$tmp/par$i" || fail "concurrent reports differ ($i)"; done

listing >"$tmp/after"
diff -u "$tmp/before" "$tmp/after" || fail "the log directory changed"

# The cache is used only in a folder of the user's own that nobody else may write to, and
# never through a link: another user can neither change what a report prints nor have ovk
# write into another file. Such a folder is passed over without a word.
name=$(basename "$cache")
mkdir -p "$tmp/linked/orvik" && chmod 700 "$tmp/linked/orvik"
ln -s "$tmp/made-through-link" "$tmp/linked/orvik/$name"
XDG_CACHE_HOME="$tmp/linked" report >"$tmp/got" 2>&1
diff -u "$tmp/want" "$tmp/got" || fail "reports over a dangling link differ"
[[ ! -e "$tmp/made-through-link" ]] || fail "the cache was created through a dangling link"
sqlite3 "$tmp/victim.db" "CREATE TABLE t (x); INSERT INTO t VALUES (1);"
victim=$(sha256sum <"$tmp/victim.db")
ln -sf "$tmp/victim.db" "$tmp/linked/orvik/$name"
XDG_CACHE_HOME="$tmp/linked" report >"$tmp/got" 2>&1
diff -u "$tmp/want" "$tmp/got" || fail "reports over a link to another database differ"
[[ $(sha256sum <"$tmp/victim.db") == "$victim" && ! -e "$tmp/victim.db-wal" ]] || fail "the cache wrote through a link"
[[ -L "$tmp/linked/orvik/$name" ]] || fail "the link was replaced"
snapshot() { (cd "$1" && find . -printf '%p %s %T@ %m\n' | sort); }
foreign() {  # foreign FOLDER: an orvik folder holding a copy of a valid cache, which must stay as it is
  mkdir -p "$1/orvik" && cp "$cache" "$1/orvik/$name"
}
foreign "$tmp/open" && chmod 777 "$tmp/open/orvik"
foreign "$tmp/group" && chmod 770 "$tmp/group/orvik"
folders=("$tmp/open" "$tmp/group")
if [[ $(id -u) == 0 ]]; then
  foreign "$tmp/theirs" && chmod 700 "$tmp/theirs/orvik" && chown -R nobody "$tmp/theirs/orvik"
  folders+=("$tmp/theirs")
fi
sqlite3 "$wal_db" "INSERT INTO metrics (name, step, value, time) VALUES ('wal/only', 3, 9.5, 1767225602);"
report --no-cache >"$tmp/want" 2>&1
for f in "${folders[@]}"; do
  snapshot "$f" >"$tmp/before-cache"
  XDG_CACHE_HOME="$f" report >"$tmp/got" 2>&1
  diff -u "$tmp/want" "$tmp/got" || fail "reports with the cache in $f differ"
  snapshot "$f" | diff -u "$tmp/before-cache" - || fail "a cache in $f was used"
done
# Configured inside the log directory: not even the folder is made there.
listing >"$tmp/before"
XDG_CACHE_HOME="$logs/p-cache" report >"$tmp/got" 2>&1
diff -u "$tmp/want" "$tmp/got" || fail "reports with the cache inside the log directory differ"
listing >"$tmp/after"
diff -u "$tmp/before" "$tmp/after" || fail "a cache configured inside the log directory changed it"

# A user who cannot write to the log directory gets the same reports and writes nothing.
if [[ $(id -u) == 0 ]] && command -v setpriv >/dev/null; then
  chmod -R a+rX,go-w "$logs"
  mkdir -p "$tmp/nobody-cache" && chown nobody "$tmp/nobody-cache"
  # A copy the other user can reach: the build tree may sit in a folder only we can enter.
  install -m 755 "$OVK" "$tmp/ovk"
  setpriv --reuid=nobody --regid=nogroup --clear-groups env XDG_CACHE_HOME="$tmp/nobody-cache" \
    bash -c "$(declare -f report); OVK='$tmp/ovk' logs='$logs' projects='$projects' ids='$ids' report" >"$tmp/got" 2>&1
  diff -u "$tmp/want" "$tmp/got" || fail "reports as a user without write permission differ"
  ls "$tmp/nobody-cache"/orvik/index-*.db >/dev/null || fail "no cache for the other user"
  listing >"$tmp/after"
  diff -u "$tmp/before" "$tmp/after" || fail "the log directory changed"
fi
echo "index cache: ok"

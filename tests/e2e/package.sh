#!/usr/bin/env bash
# The install rules and the Debian package made from them, out of the existing build: the
# files and where they go, the runtime dependencies the executable really has, and the
# packaged ovk running from an unpacked (and, as root, a dpkg-installed) scratch root.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/fixtures/on_error.sh"
: "${OVK:?OVK must name the ovk executable}"
src="${OVK_SOURCE_DIR:?}"
build="${OVK_BUILD_DIR:?}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
version=$(sed -n 's/^project(ovk VERSION \([0-9][0-9.]*\) .*/\1/p' "$src/CMakeLists.txt")
files=(bin/ovk share/man/man1/ovk.1.gz share/bash-completion/completions/ovk
  share/fish/vendor_completions.d/ovk.fish)

# `make install`: under PREFIX, below DESTDIR; zsh's completion where zsh looks for local ones.
DESTDIR="$tmp/dest" cmake --install "$build" --prefix /opt/ovk >/dev/null
for f in "${files[@]}" share/zsh/site-functions/_ovk; do
  [[ -f "$tmp/dest/opt/ovk/$f" ]] || fail "make install left no $f"
done
files+=(share/zsh/vendor-completions/_ovk)

# `make package`.
cpack --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >/dev/null 2>&1 || fail "cpack failed"
deb="$tmp/pkg/ovk_${version}_$(dpkg --print-architecture).deb"
[[ -f "$deb" ]] || fail "no $(basename "$deb"): $(ls "$tmp/pkg")"
[[ "$(dpkg-deb -f "$deb" Package)" == ovk ]] || fail "package name $(dpkg-deb -f "$deb" Package)"
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in "${files[@]}"; do
  grep -qx "./usr/$f" <<<"$contents" || fail "the package has no /usr/$f: $contents"
done

dpkg-deb -x "$deb" "$tmp/root"
[[ "$("$tmp/root/usr/bin/ovk" --version)" == "ovk v$version ("* ]] || fail "the packaged ovk --version"
zcat "$tmp/root/usr/share/man/man1/ovk.1.gz" | cmp -s - "$src/docs/ovk.1" || fail "the packaged man page differs"
cmp -s "$tmp/root/usr/share/bash-completion/completions/ovk" "$src/completions/ovk.bash" ||
  fail "the packaged bash completion differs"

# Depends names the package of each library the executable needs, and nothing else.
# Readers that stop early (head, awk's exit) would end the writer with SIGPIPE, which
# pipefail turns into a failure whenever the writer is still writing then: on a busy machine
# `ldconfig -p | awk '... exit'` ended this script without a word. Each reader here reads
# to the end.
owner() {  # the package holding a library path, as it is or through its links
  { dpkg -S "$1" || dpkg -S "$(realpath "$1")"; } 2>/dev/null | sed -n 1p | cut -d: -f1
}
needed=$(readelf -d "$tmp/root/usr/bin/ovk" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
# Loaded at run time by the cloud client, so not NEEDED.
loaded=$(ldconfig -p | awk '$1 == "libcurl.so.4" && !found {print $NF; found = 1}')
[[ -n "$loaded" ]] || fail "libcurl.so.4 is not installed"
want=$({ owner "$loaded"; for lib in $needed; do
  path=$(ldd "$tmp/root/usr/bin/ovk" | awk -v l="$lib" '$1 == l {print $3}')
  [[ -n "$path" ]] || fail "ldd does not find $lib"
  pkg=$(owner "$path")
  [[ -n "$pkg" ]] || fail "no package holds $path"
  echo "$pkg"
done; } | sort -u)
got=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*//; s/ //g' | sed '/^$/d' | sort -u)
[[ "$got" == "$want" ]] || fail "Depends: $(dpkg-deb -f "$deb" Depends); the executable needs: $(echo $want)"
grep -qx libsqlite3-0 <<<"$got" || fail "Depends lacks libsqlite3-0"

# Installed and removed by dpkg in a scratch root (root only; the system's own is untouched).
if [[ $(id -u) == 0 ]]; then
  r="$tmp/dpkg-root"
  mkdir -p "$r/var/lib/dpkg/info" "$r/var/lib/dpkg/updates"
  touch "$r/var/lib/dpkg/status"
  dpkg --root="$r" --force-depends -i "$deb" >/dev/null 2>&1 || fail "dpkg --root -i"
  [[ "$("$r/usr/bin/ovk" --version)" == "ovk v$version ("* ]] || fail "the dpkg-installed ovk --version"
  dpkg --root="$r" -r ovk >/dev/null 2>&1 || fail "dpkg --root -r"
  left=$(find "$r" -path "$r/var" -prune -o -type f -print)
  [[ -z "$left" ]] || fail "files left after removal: $left"
fi
echo "package $(basename "$deb"): Depends $(dpkg-deb -f "$deb" Depends)"

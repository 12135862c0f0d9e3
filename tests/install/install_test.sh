#!/usr/bin/env bash
# install_test.sh BUILD-DIR SAMPLE-PAGE PROBE
# Installs the build into a staging folder under a prefix the build never saw
# (DESTDIR + /opt/pagora), then runs the installed program from an unrelated
# working folder with every data override removed. The staged prefix lies
# outside the build tree, so the program cannot fall back to the build's
# files: what it reads must come from the prefix.
set -euo pipefail
build=$1 sample=$2 probe=$3
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

DESTDIR="$stage/root" cmake --install "$build" --prefix /opt/pagora >"$stage/install.log"
prefix="$stage/root/opt/pagora"
for f in bin/pagora bin/tunewrap bin/pagora-dewarp; do
  [ -x "$prefix/$f" ] || fail "$f not installed"
done

# Every installed program and the component find all their libraries.
missing=$(ldd "$prefix"/bin/pagora "$prefix"/bin/tunewrap "$prefix"/bin/pagora-dewarp \
  "$prefix"/lib*/pagora/pagora-editor.so 2>&1 | grep 'not found' || true)
[ -z "$missing" ] || fail "unresolved libraries: $missing"

work="$stage/work"
mkdir -p "$work"
cp "$sample" "$work/page.tif"
unset PAGORA_TESSDATA PAGORA_KOCR_DATA TESSDATA_PREFIX
out=$(cd "$work" && "$prefix/bin/pagora" read page.tif --text - 2>"$stage/read.err") ||
  fail "pagora read failed: $(cat "$stage/read.err")"
for line in "This is a lot of 12 point text to test the" "The quick brown dog jumped over the"; do
  grep -qF "$line" <<<"$out" || fail "text lacks '$line'; got: $out"
done
! grep -q "$build\|$(dirname "$sample")" "$stage/read.err" || fail "read used a build path: $(cat "$stage/read.err")"

# Each lookup resolves inside the prefix.
cp "$probe" "$prefix/bin/"
found=$(cd "$work" && "$prefix/bin/$(basename "$probe")") || fail "probe: $found"
echo "$found"
while read -r name path; do
  [ "$name" = editor-load ] && continue
  case "$path" in
    "$prefix"/*) [ -e "$path" ] || fail "$name: $path does not exist" ;;
    *) fail "$name found outside the prefix: $path" ;;
  esac
done <<<"$found"

# With an item removed from the prefix, the program names its installed
# place rather than reaching for the build's copy.
rm -r "$prefix/share/pagora/kocr"
kocr=$("$prefix/bin/$(basename "$probe")" | sed -n 's/^kocr //p')
[ "$kocr" = "$prefix/share/pagora/kocr" ] || fail "without installed K-OCR data the lookup gave $kocr"
echo "install test: passed"

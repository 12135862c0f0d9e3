#!/usr/bin/env bash
# package_lintian.sh BUILD-DIR: builds the pagora Debian package (the
# program component; the trained-data package takes minutes to compress and
# is checked by scripts/package) and requires that lintian finds no error
# and that the package holds the programs, the component and the data.
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$out" -D CPACK_COMPONENTS_ALL=program >"$out/cpack.log" 2>&1) ||
  fail "cpack failed: $(cat "$out/cpack.log")"
deb=$(ls "$out"/pagora_*.deb)
files=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/pagora ./usr/bin/tunewrap ./usr/bin/pagora-dewarp ./usr/lib/pagora/pagora-editor.so \
         ./usr/share/pagora/kocr/tix1 ./usr/share/pagora/sounds/tick.wav ./usr/share/pagora/help/pagorahelp.pdf \
         ./usr/share/applications/org.pagora.Pagora.desktop ./usr/share/metainfo/org.pagora.Pagora.metainfo.xml \
         ./usr/share/icons/hicolor/scalable/apps/org.pagora.Pagora.svg ./usr/share/man/man1/pagora.1.gz \
         ./usr/share/man/man1/tunewrap.1.gz ./usr/share/doc/pagora/copyright; do
  grep -qxF "$f" <<<"$files" || fail "$f missing from the package"
done
! grep -q traineddata <<<"$files" || fail "trained data belongs in pagora-tessdata"
dpkg-deb -f "$deb" Depends | grep -q 'pagora-tessdata' || fail "pagora does not depend on pagora-tessdata"

lintian "$deb" >"$out/lintian.txt" 2>&1 || true
cat "$out/lintian.txt"
! grep -q '^E:' "$out/lintian.txt" || fail "lintian reports errors"
echo "package test: passed"

#!/usr/bin/env bash
# validate_desktop_files.sh SOURCE-DIR: the desktop entry, the AppStream
# metainfo and the man pages pass their validators without a complaint.
set -euo pipefail
src=$1
status=0
desktop-file-validate "$src/data/desktop/org.pagora.Pagora.desktop" || status=1
appstreamcli validate --no-net --explain "$src/data/desktop/org.pagora.Pagora.metainfo.xml" || status=1
# The icon is well-formed SVG.
python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' \
  "$src/data/desktop/org.pagora.Pagora.svg" || status=1
for page in "$src"/data/man/*.1; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page: $warnings" >&2
    status=1
  fi
done
exit $status

#!/bin/sh
# Checks what make install placed in a prefix: the program folder with both
# programs, the link, the menu entry and the metainfo, each passing the
# desktop's own validators.
#   check_installed.sh <prefix> <application id>
set -eu
prefix=$1
id=$2

fail=0
check() {
  if [ ! -e "$prefix/$1" ]; then echo "missing: $1"; fail=1; fi
}
check "lib/velmo-chat/velmo-chat"
check "lib/velmo-chat/velmo-chat-window"
check "bin/velmo-chat"
check "share/applications/$id.desktop"
check "share/metainfo/$id.metainfo.xml"
check "share/icons/hicolor/scalable/apps/$id.svg"
for size in 16 24 32 48 64 128 256; do check "share/icons/hicolor/${size}x${size}/apps/$id.png"; done
[ "$fail" -eq 0 ] || exit 1

# The link leads to the launcher, and the menu entry starts it by its full path.
[ "$(readlink -f "$prefix/bin/velmo-chat")" = "$(readlink -f "$prefix/lib/velmo-chat/velmo-chat")" ] ||
  { echo "bin/velmo-chat does not lead to the program"; exit 1; }
grep -qxF "Exec=\"$prefix/lib/velmo-chat/velmo-chat\"" "$prefix/share/applications/$id.desktop" ||
  { echo "Exec line:"; grep '^Exec=' "$prefix/share/applications/$id.desktop"; exit 1; }
grep -qxF "Categories=Network;Chat;IRCClient;" "$prefix/share/applications/$id.desktop" ||
  { echo "categories are wrong"; exit 1; }

desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
echo "installed files valid"

#!/bin/sh
# What a listener does with a fresh clone: the README's make install into a
# prefix, from a build folder that starts empty, and make package from the same
# folder. The installed files pass the desktop's validators and the program
# starts from the menu entry's Exec line; the package is lintian-clean, brings
# its dependencies, and its program starts from an unpacked root.
#   install_and_package.sh <source folder> <application id>
set -eu
source_dir=$1
id=$2
tests=$(cd "$(dirname "$0")/.." && pwd)
# Inside the source folder, so that repeated runs share the compiler cache.
build=build-install
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "$*"
  exit 1
}

rm -rf "${source_dir:?}/$build"
prefix="$work/Persönlicher Ordner/.local"
make -s -C "$source_dir" install BUILD="$build" PREFIX="$prefix" >"$work/install.log" 2>&1 ||
  { tail -n 40 "$work/install.log"; fail "make install failed"; }
"$tests/installer/check_installed.sh" "$prefix" "$id"

# The menu entry's Exec line: one quoted path.
exec_line=$(sed -n 's/^Exec=//p' "$prefix/share/applications/$id.desktop")
program=$(printf '%s\n' "$exec_line" | sed -n 's/^"\(.*\)"$/\1/p')
[ -n "$program" ] || fail "Exec line is not one quoted path: $exec_line"
"$tests/smoke/window_smoke.sh" "$program"

make -s -C "$source_dir" package BUILD="$build" >"$work/package.log" 2>&1 ||
  { tail -n 40 "$work/package.log"; fail "make package failed"; }
package=$(ls "$source_dir/$build"/velmo-chat_*.deb)
# Errors and warnings fail alike.
lintian --fail-on error,warning "$package" 2>/dev/null || fail "lintian reports errors or warnings"
depends=$(dpkg-deb -f "$package" Depends)
for needed in libwebkit2gtk-4.1-0 libgtk-3-0 gstreamer1.0-plugins-bad gstreamer1.0-libav fonts-noto-color-emoji; do
  printf '%s\n' "$depends" | grep -q "\(^\|, \)$needed\( \|,\|$\)" || fail "Depends lacks $needed: $depends"
done
dpkg-deb -x "$package" "$work/root"
[ "$(sed -n 's/^Exec=//p' "$work/root/usr/share/applications/$id.desktop")" = '"/usr/lib/velmo-chat/velmo-chat"' ] ||
  fail "the package's menu entry does not start /usr/lib/velmo-chat/velmo-chat"
"$tests/smoke/window_smoke.sh" "$work/root/usr/lib/velmo-chat/velmo-chat"
echo "installed and packaged from a fresh build folder"

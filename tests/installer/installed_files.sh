#!/bin/sh
# Installs the build into a prefix whose path holds spaces, as make install
# does, and checks what it placed.
#   installed_files.sh <build folder> <application id>
set -eu
build=$1
id=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
prefix="$root/Persönlicher Ordner/.local"

cmake --install "$build" --prefix "$prefix" >"$root/install.log" || { cat "$root/install.log"; exit 1; }
"$(dirname "$0")/check_installed.sh" "$prefix" "$id"

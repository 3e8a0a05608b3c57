#!/bin/sh
# The Flatpak manifest parses as flatpak-builder reads it, names the program's
# application id, and asks for exactly the permissions the program needs.
#   flatpak_manifest.sh <manifest> <application id>
set -eu
manifest=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
id=$2
# flatpak-builder keeps its state in a folder it makes where it runs.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && flatpak-builder --show-manifest "$manifest" >/dev/null)
node - "$manifest" "$id" <<'JS'
const [manifestFile, id] = process.argv.slice(2);
const manifest = JSON.parse(require("fs").readFileSync(manifestFile, "utf8"));
const wanted = ["--share=network", "--share=ipc", "--socket=wayland", "--socket=fallback-x11", "--device=dri",
  "--socket=pulseaudio"];
const problems = [];
if (manifest.id !== id) problems.push(`id ${manifest.id}, not ${id}`);
if (manifest.command !== "velmo-chat") problems.push(`command ${manifest.command}: the menu starts the launcher velmo-chat`);
const args = manifest["finish-args"];
if (!Array.isArray(args) || args.length !== wanted.length || !wanted.every((a) => args.includes(a)))
  problems.push(`finish-args ${JSON.stringify(args)}, not ${JSON.stringify(wanted)}`);
if (manifest.runtime !== "org.gnome.Platform") problems.push("not on the GNOME runtime");
if (problems.length) {
  console.error(problems.join("\n"));
  process.exit(1);
}
JS
echo "manifest valid"

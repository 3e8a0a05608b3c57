#!/bin/sh
# The launcher, the program the menu starts.
#   launcher_test.sh <velmo-chat> <the launcher built for a web view that is missing>
# Runs under Xvfb on a private session bus that has no package service.
set -eu
launcher=$1
missing=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "$*"
  exit 1
}

# No WebKit among the libraries the loader must find before main, so the
# launcher runs where WebKitGTK is missing; GTK is there for its boxes.
needed=$(readelf -d "$launcher" | grep NEEDED)
echo "$needed" | grep -q 'libgtk-3' || fail "the launcher does not link GTK: $needed"
if echo "$needed" | grep -Eiq 'webkit|javascriptcore'; then fail "the launcher links WebKit: $needed"; fi

# With the web view there it becomes the window program beside it: the same
# process, the arguments passed through as they were.
folder="$work/Meine Programme"
mkdir "$folder"
cp "$launcher" "$folder/velmo-chat"
cat >"$folder/velmo-chat-window" <<'WINDOW'
#!/bin/sh
echo "$$"
for argument in "$@"; do echo "[$argument]"; done
WINDOW
chmod +x "$folder/velmo-chat-window"
sh -c 'echo "$$"; exec "$0" "$@"' "$folder/velmo-chat" --automation "zwei Wörter" "" >"$work/out.txt"
[ "$(sed -n 1p "$work/out.txt")" = "$(sed -n 2p "$work/out.txt")" ] ||
  fail "the window program runs in another process: $(cat "$work/out.txt")"
printf '[--automation]\n[zwei Wörter]\n[]\n' >"$work/want.txt"
sed 1,2d "$work/out.txt" | cmp -s - "$work/want.txt" || fail "arguments changed: $(cat "$work/out.txt")"

# Without the web view and without a display, the declined box's text goes to
# standard error and the program ends.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY "$missing" >"$work/out.txt" 2>"$work/err.txt" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status without a display"
printf '%s\n' "VelmoChat kann ohne WebKitGTK nicht starten." "" \
  "Du kannst die Komponente auch über die Paketverwaltung installieren (Paket „libwebkit2gtk-4.1-0“)." >"$work/want.txt"
cmp -s "$work/err.txt" "$work/want.txt" || fail "standard error: $(cat "$work/err.txt")"

# With a display the boxes ask; they are answered from the keyboard. Each run
# shows the question, then one box with the outcome, and ends without starting
# anything.
box() {
  # The newest box of the launcher, once it is shown and has the focus.
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^VelmoChat$' 2>/dev/null | tail -n 1 || true)
    if [ -n "$window" ] && [ "$window" != "${1:-}" ]; then
      xdotool windowfocus --sync "$window" 2>/dev/null && sleep 0.3 && echo "$window" && return 0
    fi
    sleep 0.1
  done
  return 1
}
answer() {
  "$missing" >"$work/out.txt" 2>"$work/err.txt" &
  pid=$!
  question=$(box) || fail "$1: no question box"
  xdotool key "$2"
  outcome=$(box "$question") || fail "$1: no box after the answer"
  xdotool key Return
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 1 ] || fail "$1: exit status $status"
}
answer "declined" Escape
answer "yes, but no package service answers" Return
echo "launcher checks passed"

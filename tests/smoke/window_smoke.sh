#!/usr/bin/env bash
# The whole program in a real window: it starts under Xvfb with a window manager,
# the page signals app_ready, the window is resized and closed through the window
# manager, its geometry is saved, and a second start brings the window back with
# that size. Usage: window_smoke.sh PATH/TO/velmo-chat
set -euo pipefail

program=${1:?usage: window_smoke.sh PATH/TO/velmo-chat}
[ -x "$program" ] || { echo "smoke: $program is not executable" >&2; exit 2; }
for tool in Xvfb openbox xdotool wmctrl xprop dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "smoke: $tool is missing (scripts/setup installs it)" >&2; exit 2; }
done

# How long each wait may take; the whole test is bounded by ctest's timeout as well.
readonly start_timeout=40 close_timeout=15 step_timeout=10

work=$(mktemp -d "${TMPDIR:-/tmp}/velmo-smoke.XXXXXX")
xvfb_pid='' wm_pid='' bus_pid='' app_pid=''

stop() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
}

cleanup() {
  local status=$?
  stop "$app_pid"
  stop "$wm_pid"
  stop "$bus_pid"
  stop "$xvfb_pid"
  if [ "$status" -ne 0 ] && [ -f "$work/app.log" ]; then
    echo "---- program output (last 40 lines) ----" >&2
    tail -n 40 "$work/app.log" >&2
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "smoke: FAIL: $*" >&2
  exit 1
}

# A private X server on a display it picks itself, reachable only through its socket.
# It must not reset when its last client leaves: the checks below connect and
# leave before openbox does, and a client that connects during a reset is refused.
exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1600x1000x24 >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq $((step_timeout * 10))); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

# Says whether the X server is still running, with its log, for a failure's reason.
xvfb_state() {
  kill -0 "$xvfb_pid" 2>/dev/null && echo "Xvfb on $DISPLAY is running" >&2 || echo "Xvfb on $DISPLAY has ended" >&2
  cat "$work/xvfb.log" >&2
}

# The server answers before anything else connects to it.
for _ in $(seq $((step_timeout * 10))); do
  xprop -root >/dev/null 2>&1 && break
  sleep 0.1
done
xprop -root >/dev/null 2>&1 || { xvfb_state; fail "Xvfb on $DISPLAY does not answer"; }

# A fresh user: nothing saved from an earlier run, nothing of the real user's.
mkdir -p "$work/home" "$work/config" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CACHE_HOME="$work/home/.cache"
export NO_AT_BRIDGE=1 G_MESSAGES_DEBUG=velmo-chat GDK_BACKEND=x11
unset WAYLAND_DISPLAY

# A private session bus, so nothing reaches the bus of whoever runs the test.
dbus-daemon --session --fork --nopidfile --print-address=4 --print-pid=5 \
  4>"$work/bus.address" 5>"$work/bus.pid"
bus_pid=$(cat "$work/bus.pid")
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus.address")
export DBUS_SESSION_BUS_ADDRESS

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
# A machine busy with other tests may take a while; the same bound as the program's start.
for _ in $(seq $((start_timeout * 10))); do
  wmctrl -m >/dev/null 2>&1 && break
  kill -0 "$wm_pid" 2>/dev/null || break
  sleep 0.1
done
if ! wmctrl -m >/dev/null 2>&1; then
  kill -0 "$wm_pid" 2>/dev/null && state="still running" || state="ended"
  cat "$work/openbox.log" >&2
  xvfb_state
  fail "openbox did not start ($state)"
fi

state_file="$XDG_CONFIG_HOME/VelmoPendix/window_state.json"
window=''

# Starts the program, waits for the page's app_ready and the visible window.
start_program() {
  : >"$work/app.log"
  "$program" >>"$work/app.log" 2>&1 &
  app_pid=$!
  local waited=0
  until grep -q 'command app_ready' "$work/app.log"; do
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended before the page was ready"
    [ "$waited" -lt $((start_timeout * 10)) ] || fail "no app_ready within ${start_timeout}s"
    sleep 0.1
    waited=$((waited + 1))
  done
  window=$(timeout "$step_timeout" xdotool search --sync --onlyvisible --name '^VelmoChat$' | head -n1) ||
    fail "no visible window named VelmoChat"
  [ -n "$window" ] || fail "no visible window named VelmoChat"
  # Only the exact title counts.
  [ "$(xdotool getwindowname "$window")" = "VelmoChat" ] || fail "window title is not exactly VelmoChat"
  # The menu entry's StartupWMClass finds the window by its class.
  xprop -id "$window" WM_CLASS | grep -qE ', "VelmoChat"$' ||
    fail "window class is not VelmoChat: $(xprop -id "$window" WM_CLASS)"
}

# Prints "WIDTH HEIGHT" of the window as X sees it (header bar and shadows included).
window_size() {
  xdotool getwindowgeometry --shell "$window" | awk -F= '/^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print w, h}'
}

# Waits until the window has the given X size.
wait_for_size() {
  local want="$1 $2" waited=0
  until [ "$(window_size)" = "$want" ]; do
    [ "$waited" -lt $((step_timeout * 10)) ] || fail "window size is $(window_size), expected $want"
    sleep 0.1
    waited=$((waited + 1))
  done
}

# Asks the window manager to close the window, as the user's close button does,
# and waits for the process to end on its own.
close_program() {
  wmctrl -c VelmoChat || fail "wmctrl found no window to close"
  local waited=0
  while kill -0 "$app_pid" 2>/dev/null; do
    [ "$waited" -lt $((close_timeout * 10)) ] || fail "the program did not end after the close request"
    sleep 0.1
    waited=$((waited + 1))
  done
  local code=0
  wait "$app_pid" || code=$?
  app_pid=''
  [ "$code" -eq 0 ] || fail "the program ended with code $code"
  # A clean exit prints no critical warning (a widget destroyed twice, say).
  if grep -E -- '-CRITICAL \*\*' "$work/app.log" >&2; then fail "the program reported a critical error"; fi
}

json_field() {
  sed -n "s/.*\"$1\":\([0-9-]*\).*/\1/p" "$state_file"
}

# --- First run: default size, then a resize by the window manager's client request.
start_program
read -r first_w first_h < <(window_size)
[ -f "$state_file" ] || fail "no window_state.json after start-up"
# The difference between the X window and the saved inner size is the header bar
# (and any client-side shadow); it stays the same across resizes.
deco_w=$((first_w - $(json_field width)))
deco_h=$((first_h - $(json_field height)))
# The first window takes a share of the work area: 80 % × 85 % of the 1600×1000 screen.
[ "$(json_field width)" = 1280 ] && [ "$(json_field height)" = 850 ] ||
  fail "first start saved $(json_field width)x$(json_field height), expected 1280x850 of the 1600x1000 screen"

want_w=$((first_w - 150)) want_h=$((first_h - 100))
xdotool windowsize "$window" "$want_w" "$want_h"
wait_for_size "$want_w" "$want_h"
close_program

saved_w=$(json_field width) saved_h=$(json_field height)
[ "$saved_w" = $((want_w - deco_w)) ] && [ "$saved_h" = $((want_h - deco_h)) ] ||
  fail "window_state.json holds ${saved_w}x${saved_h}, expected $((want_w - deco_w))x$((want_h - deco_h)): $(cat "$state_file")"

# --- Second run: the window comes back with the saved size.
start_program
wait_for_size "$want_w" "$want_h"
close_program
[ "$(json_field width)" = "$saved_w" ] && [ "$(json_field height)" = "$saved_h" ] ||
  fail "the second run changed the saved size: $(cat "$state_file")"

echo "smoke: window started, resized to ${saved_w}x${saved_h}, closed and restored"

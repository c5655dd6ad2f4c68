#!/usr/bin/env bash
# Starts or stops a private X server for the tests that need a real window.
#   xvfb-fixture.sh start STATE_DIR   starts Xvfb on a free display, writes STATE_DIR/display and STATE_DIR/pid
#   xvfb-fixture.sh stop STATE_DIR    stops the server that start left there
# Without Xvfb nothing is written and the window tests skip, saying why; the start then fails only where a
# display is required (WUMP_REQUIRE_DISPLAY=1, as scripts/test.sh sets it), and says so.
set -u
cmd="${1:-}"
dir="${2:-}"
[ -n "$dir" ] || { echo "usage: $0 start|stop STATE_DIR"; exit 0; }
mkdir -p "$dir"

# Stops the server whose number start left here; only if it still is an Xvfb, never a process that took the
# number over after a crash.
stop_server() {
  local pid
  pid="$(cat "$dir/pid" 2>/dev/null || true)"
  if [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ]; then
    kill "$pid" 2>/dev/null || true
  fi
  rm -f "$dir/pid" "$dir/display"
}

if [ "$cmd" = stop ]; then
  stop_server
  exit 0
fi

# A server an earlier start left here goes first: `ctest --repeat` runs the start once per round and the stop
# only at the end, and each round would otherwise leave a server running.
stop_server

# No display to offer: a fault where one is required, else the window tests skip.
no_display() {
  if [ -n "${WUMP_REQUIRE_DISPLAY:-}" ] && [ "${WUMP_REQUIRE_DISPLAY}" != 0 ]; then
    echo "FAILED: $1; a display is required here (WUMP_REQUIRE_DISPLAY=$WUMP_REQUIRE_DISPLAY): window tests will fail"
    exit 1
  fi
  echo "$1: window tests will skip"
  exit 0
}

if ! command -v Xvfb >/dev/null 2>&1; then
  no_display "Xvfb is not installed (scripts/setup-deps.sh installs it)"
fi

# Xvfb picks a free display number itself and writes it to the descriptor given by -displayfd; -noreset keeps
# the atoms below alive when their last client disconnects.
fifo="$dir/displayfd"
rm -f "$fifo"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 2560x2048x24 -nolisten tcp -noreset 3>"$fifo" >"$dir/xvfb.log" 2>&1 &
pid=$!
number=""
# A loaded machine may take a while to start it: the limit only ends a wait for a server that failed.
read -r -t 60 number <"$fifo" || true
rm -f "$fifo"
if [ -z "$number" ] || ! kill -0 "$pid" 2>/dev/null; then
  kill "$pid" 2>/dev/null || true
  no_display "Xvfb did not start (see $dir/xvfb.log)"
fi

# A bare X server has no window manager, and JUCE looks up the window-manager atoms only if they already
# exist; interning them here (as the values of properties on the root window) lets its windows map and
# take focus as they do under a desktop.
if command -v xprop >/dev/null 2>&1; then
  atoms="WM_PROTOCOLS,WM_TAKE_FOCUS,WM_DELETE_WINDOW,WM_CHANGE_STATE,WM_STATE,_NET_WM_PING,_NET_WM_WINDOW_TYPE"
  atoms="$atoms,_NET_WM_WINDOW_TYPE_NORMAL,_NET_WM_WINDOW_TYPE_COMBO,_NET_WM_STATE,_NET_WM_STATE_HIDDEN"
  atoms="$atoms,_NET_WM_STATE_FULLSCREEN,_NET_WM_ALLOWED_ACTIONS,_NET_FRAME_EXTENTS,_MOTIF_WM_HINTS"
  atoms="$atoms,_NET_WM_ACTION_MOVE,_NET_WM_ACTION_RESIZE,_NET_WM_ACTION_CLOSE,_NET_WM_ACTION_MINIMIZE"
  atoms="$atoms,_NET_WM_ACTION_MAXIMIZE_HORZ,_NET_WM_ACTION_MAXIMIZE_VERT,_NET_WM_ICON,_NET_WM_NAME,UTF8_STRING"
  atoms="$atoms,_NET_WM_PID,_XEMBED,_XEMBED_INFO,_NET_ACTIVE_WINDOW"
  i=0
  for atom in ${atoms//,/ }; do
    # xprop takes one atom per value: each goes into a property of its own.
    DISPLAY=":$number" xprop -root -f "WUMP_TEST_ATOM_$i" 32a -set "WUMP_TEST_ATOM_$i" "$atom" || true
    i=$((i + 1))
  done
else
  echo "xprop is missing (x11-utils): JUCE windows may not map on the bare server"
fi

echo "$pid" >"$dir/pid"
echo ":$number" >"$dir/display"
echo "Xvfb running on :$number (pid $pid)"
exit 0

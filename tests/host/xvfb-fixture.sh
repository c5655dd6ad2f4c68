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

# True when `pid` is the Xvfb that start left here: an Xvfb, listening on the socket of the display written beside
# it, and started before the pid was written. A pid file left from before a reboot, or after a crash, can name
# another job's server, which must be left running.
is_our_server() {
  local pid="$1" display="$2" socket inode started written
  [ -n "$pid" ] && [ -n "$display" ] || return 1
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] || return 1
  # The display's socket (named, or abstract with a leading @) must be one of the process's open files.
  socket="/tmp/.X11-unix/X${display#:}"
  for inode in $(awk -v s="$socket" '$8 == s || $8 == "@" s { print $7 }' /proc/net/unix 2>/dev/null); do
    if find "/proc/$pid/fd" -lname "socket:\[$inode\]" 2>/dev/null | grep -q .; then
      started=$(($(date +%s) - $(ps -o etimes= -p "$pid" 2>/dev/null || echo 0)))
      written="$(stat -c %Y "$dir/pid" 2>/dev/null || echo 0)"
      [ "$started" -le $((written + 1)) ]
      return
    fi
  done
  return 1
}

# Stops the server that start left here, if it still is that server.
stop_server() {
  local pid display
  pid="$(cat "$dir/pid" 2>/dev/null || true)"
  display="$(cat "$dir/display" 2>/dev/null || true)"
  if is_our_server "$pid" "$display"; then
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

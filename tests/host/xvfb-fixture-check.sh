#!/usr/bin/env bash
# Shows that the Xvfb fixture's stop ends only the server its own start left: a server of another job, named by a
# stale pid file (left before a reboot, or with another display beside it), keeps running.
#   xvfb-fixture-check.sh FIXTURE
# Exits 77 (skipped) where Xvfb is not installed.
set -u
fixture="${1:?usage: $0 FIXTURE}"
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb is not installed"; exit 77; }
work="$(mktemp -d)"

# Another job's server, started the way the fixture starts its own; sets `other` and `number`.
other=""
number=""
trap 'if [ -n "$other" ]; then kill "$other" 2>/dev/null; fi; rm -rf "$work"' EXIT
start_other() {
  rm -f "$work/displayfd"
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
  other=$!
  number=""
  read -r -t 60 number <"$work/displayfd" || true
  [ -n "$number" ] || { echo "FAULT: the other job's Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
}

fault=0
check() { # what, display (given the server's number), age of the pid file in seconds, 1 when the server must survive
  start_other
  local state="$work/state-$RANDOM" display
  display="$(eval echo "$2")"
  mkdir -p "$state"
  echo "$other" >"$state/pid"
  echo "$display" >"$state/display"
  touch -d "@$(($(date +%s) - $3))" "$state/pid"
  "$fixture" stop "$state" >/dev/null
  # A killed server is gone within moments: one that must survive is watched for two seconds, one that must
  # stop is given ten.
  local alive=1 tries=20
  [ "$4" = 1 ] || tries=100
  for _ in $(seq 1 "$tries"); do
    [ "$(cat "/proc/$other/comm" 2>/dev/null)" = Xvfb ] || { alive=0; break; }
    sleep 0.1
  done
  if [ "$alive" != "$4" ]; then
    echo "FAULT: $1"
    fault=1
  else
    echo "ok: $1"
  fi
  kill "$other" 2>/dev/null
  wait "$other" 2>/dev/null
  other=""
}

check "a pid file beside another display stops nothing" ':$((number + 1000))' 0 1
check "a pid file written before the server started stops nothing" ':$number' 3600 1
check "the pid and display of the fixture's own server stop it" ':$number' 0 0
exit "$fault"

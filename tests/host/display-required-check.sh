#!/usr/bin/env bash
# Shows what a window test does where it cannot open its display: every window suite of the runner is run
# against a display that no server answers (and no fixture folder), twice.
#   With WUMP_REQUIRE_DISPLAY=1, as scripts/test.sh sets it, every window case must fail, saying why.
#   Without it, as when run by hand, every window case must skip, saying why, and the run passes.
#   display-required-check.sh RUNNER
set -u
runner="${1:?usage: $0 RUNNER}"
state="$(mktemp -d)"
trap 'rm -rf "$state"' EXIT
# Every suite but the bundle's audio-side tests, which open no window (a new suite here that opens none is
# listed beside them).
filter='-Vst3Host.*'

run() {
  env DISPLAY=":65535" WUMP_XVFB_STATE="$state/none" "$@" "$runner" --gtest_filter="$filter" >"$state/out" 2>&1
}

fault=0
expect() { # what, pattern, file
  if ! grep -qE -- "$2" "$3"; then
    echo "FAULT: $1"
    fault=1
  fi
}
refuse() { # what, pattern, file
  if grep -qE -- "$2" "$3"; then
    echo "FAULT: $1"
    fault=1
  fi
}

run WUMP_REQUIRE_DISPLAY=1
required_status=$?
cp "$state/out" "$state/required"
echo "== with WUMP_REQUIRE_DISPLAY=1: exit $required_status"
grep -E '^\[ *(PASSED|FAILED|SKIPPED) *\] [0-9]+ test' "$state/required"
[ "$required_status" -ne 0 ] || { echo "FAULT: the window tests passed without a display"; fault=1; }
expect "no window case failed" '^\[  FAILED  \] [1-9][0-9]* tests?, listed below' "$state/required"
expect "a window case passed" '^\[  PASSED  \] 0 tests' "$state/required"
expect "no case said why it failed" 'cannot open X display :65535.*WUMP_REQUIRE_DISPLAY is set' "$state/required"
refuse "a window case skipped" '^\[  SKIPPED \] [0-9]+ tests?, listed below' "$state/required"

run env -u WUMP_REQUIRE_DISPLAY
plain_status=$?
cp "$state/out" "$state/plain"
echo "== without it: exit $plain_status"
grep -E '^\[ *(PASSED|FAILED|SKIPPED) *\] [0-9]+ test' "$state/plain"
[ "$plain_status" -eq 0 ] || { echo "FAULT: the window tests failed without a display where none is required"; fault=1; }
expect "no window case skipped" '^\[  SKIPPED \] [1-9][0-9]* tests?, listed below' "$state/plain"
expect "a window case passed" '^\[  PASSED  \] 0 tests' "$state/plain"
expect "no case said why it skipped" 'cannot open X display :65535' "$state/plain"
refuse "a window case failed" '^\[  FAILED  \]' "$state/plain"

if [ "$fault" -ne 0 ]; then
  echo "== output with WUMP_REQUIRE_DISPLAY=1:"; cat "$state/required"
  echo "== output without it:"; cat "$state/plain"
fi
exit "$fault"

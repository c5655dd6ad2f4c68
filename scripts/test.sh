#!/usr/bin/env bash
# Builds everything and runs every test through ctest: once as shipped (Release),
# once with AddressSanitizer and UndefinedBehaviorSanitizer; then the tests where threads
# meet a third time under ThreadSanitizer.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

scripts/setup-deps.sh

jobs="${WUMP_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# Each phase prints its wall time and the CPU time it and its children spent, and a summary closes the run,
# so the next change sees what it costs.
phase_log=()
# CPU seconds (user + system) of every child this shell has waited for, from the kernel's own count.
cpu_seconds() { awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print ($14 + $15) / hz }' "/proc/$$/stat"; }
phase() {
  local name="$1"; shift
  local t0 c0 t1 c1
  t0=$(date +%s.%N); c0=$(cpu_seconds)
  "$@"
  t1=$(date +%s.%N); c1=$(cpu_seconds)
  local line
  line=$(awk -v n="$name" -v t0="$t0" -v t1="$t1" -v c0="$c0" -v c1="$c1" \
    'BEGIN { printf "%-24s wall %7.1f min   cpu %7.1f min", n, (t1 - t0) / 60, (c1 - c0) / 60 }')
  echo "== phase: $line"
  phase_log+=("$line")
}

# Tests that need no window must not find one: with DISPLAY unset JUCE falls back to ":0", which may be the
# private Xvfb that the window tests' fixture starts meanwhile. The window tests read their display from the
# fixture itself, so they are not affected.
export DISPLAY=":65535"
# setup-deps.sh has installed Xvfb, so here a window test that cannot open its display, or finds no X test
# extension, means the set-up broke: it fails instead of skipping (by hand, without this, it skips and says why).
export WUMP_REQUIRE_DISPLAY=1

# Each pass builds only what its tests run: the test runners, and the bundle the host tests load. The benchmarks
# and the snapshot program are built where they are used (the bench scripts, scripts/editor-snapshots.sh, or
# `cmake --build build --target wump_bench`).
phase "release configure" scripts/configure-build.sh build -DCMAKE_BUILD_TYPE=Release
phase "release build" cmake --build build --target wump_tests wump_host_tests -j "$jobs"
phase "release ctest" ctest --test-dir build --output-on-failure -j "$jobs"

# The sanitizer builds skip the benchmarks and the snapshot program: they measure nothing useful under
# instrumentation. Their tests run a process per suite: a sanitized process spends seconds starting up.
phase "asan configure" scripts/configure-build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWUMP_SANITIZE=ON -DWUMP_BUILD_BENCH=OFF -DWUMP_TESTS_PER_SUITE=ON
phase "asan build" cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
phase "asan ctest" ctest --test-dir build-asan --output-on-failure -j "$jobs"

# ThreadSanitizer: only the test runner is built, holding only the tests where the audio, message and
# host threads share a processor (tests/CMakeLists.txt lists them). Any report fails the run.
unset ASAN_OPTIONS UBSAN_OPTIONS
phase "tsan configure" scripts/configure-build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWUMP_SANITIZE_THREAD=ON -DWUMP_BUILD_BENCH=OFF -DWUMP_TESTS_PER_SUITE=ON
phase "tsan build" cmake --build build-tsan --target wump_tests -j "$jobs"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
phase "tsan ctest" ctest --test-dir build-tsan --output-on-failure -j "$jobs"

echo "== phases:"
printf '   %s\n' "${phase_log[@]}"

#!/usr/bin/env bash
# Builds everything and runs every test through ctest: once as shipped (Release),
# once with AddressSanitizer and UndefinedBehaviorSanitizer; then the tests where threads
# meet a third time under ThreadSanitizer.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

scripts/setup-deps.sh

jobs="$(nproc 2>/dev/null || echo 2)"

# Tests that need no window must not find one: with DISPLAY unset JUCE falls back to ":0", which may be the
# private Xvfb that the window tests' fixture starts meanwhile. The window tests read their display from the
# fixture itself, so they are not affected.
export DISPLAY=":65535"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

# The sanitizer build skips the benchmarks: they measure nothing useful under instrumentation.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWUMP_SANITIZE=ON -DWUMP_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build-asan && ctest --output-on-failure -j "$jobs")

# ThreadSanitizer: only the test runner is built, holding only the tests where the audio, message and
# host threads share a processor (tests/CMakeLists.txt lists them). Any report fails the run.
unset ASAN_OPTIONS UBSAN_OPTIONS
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWUMP_SANITIZE_THREAD=ON -DWUMP_BUILD_BENCH=OFF
cmake --build build-tsan --target wump_tests -j "$jobs"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
(cd build-tsan && ctest --output-on-failure -j "$jobs")

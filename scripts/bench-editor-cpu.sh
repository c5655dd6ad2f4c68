#!/usr/bin/env bash
# Measures the share of one core that an open editor takes while audio plays, with the visual effects on and
# off: builds wump_bench, starts a private Xvfb (with the window-manager atoms JUCE needs on a bare server),
# runs the BM_EditorCpuShare benchmark in a real window on it (about 25 s) and stops the server again.
#   scripts/bench-editor-cpu.sh [BUILD_DIR] [extra wump_bench arguments...]
# One run can differ from the next by half a point, so each case runs WUMP_BENCH_RUNS times (5 unless set), the
# runs of the cases interleaved in random order, and the median is reported beside the mean and spread.
# WUMP_BENCH_FILTER picks other benchmarks that need the window (scripts/bench-editor-stall.sh uses it).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
build="${1:-build}"
shift || true

if [ ! -d "$build" ]; then
  scripts/setup-deps.sh
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
fi
jobs="$(nproc 2>/dev/null || echo 2)"
cmake --build "$build" --target wump_bench -j "$jobs"

state="$(mktemp -d)"
cleanup() {
  tests/host/xvfb-fixture.sh stop "$state" >/dev/null
  rm -rf "$state"
}
trap cleanup EXIT
tests/host/xvfb-fixture.sh start "$state"
if [ ! -f "$state/display" ]; then
  echo "no X server could be started: nothing measured" >&2
  exit 1
fi

# The benchmark uses fresh preferences of its own; HOME points away from the user's all the same.
mkdir -p "$state/home"
DISPLAY="$(cat "$state/display")" HOME="$state/home" XDG_CONFIG_HOME="$state/home/.config" \
  "$build/bench/wump_bench" --benchmark_filter="${WUMP_BENCH_FILTER:-BM_EditorCpuShare}" \
  --benchmark_repetitions="${WUMP_BENCH_RUNS:-5}" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true "$@"

#!/usr/bin/env bash
# Measures the longest time the editor holds the message thread while the advanced panel opens and closes (the
# first open in a fresh editor included, at scale 1 and 2.5) and while the resize grip is dragged from 1x to 2.5x,
# in a real window on a private Xvfb with music playing (about 30 s). The counter longest_stall_ms is the figure.
#   scripts/bench-editor-stall.sh [BUILD_DIR] [extra wump_bench arguments...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# One run each unless WUMP_BENCH_RUNS says otherwise: the figure is the longest pass, not a typical one.
WUMP_BENCH_RUNS="${WUMP_BENCH_RUNS:-1}" WUMP_BENCH_FILTER='BM_Editor(Panel|Grip)Stall' exec "$here/bench-editor-cpu.sh" "$@"

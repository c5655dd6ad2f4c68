#!/usr/bin/env bash
# Builds and runs wump_editor_snapshots: PNGs of the whole editor for each built-in colour scheme at scales
# 0.7, 1 and 2.5, with the advanced panel open and closed, in build/editor-snapshots/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

scripts/setup-deps.sh

jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --target wump_editor_snapshots -j "$jobs"
# Rendering needs no display; HOME points into the build folder so nothing of the user's is touched.
HOME="$here/build/test-home" ./build/tests/wump_editor_snapshots "$here/build/editor-snapshots"

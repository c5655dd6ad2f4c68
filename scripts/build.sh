#!/usr/bin/env bash
# Builds WUMP.vst3 (Release) and installs it into ~/.vst3.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

scripts/setup-deps.sh

jobs="$(nproc 2>/dev/null || echo 2)"
scripts/configure-build.sh build -DCMAKE_BUILD_TYPE=Release
cmake --build build --target WUMP_VST3 -j "$jobs"

bundle="build/WUMP_artefacts/Release/VST3/WUMP.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/WUMP.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/WUMP.vst3"

#!/usr/bin/env bash
# Configures a build folder with Ninja: scripts/configure-build.sh <folder> [cmake options...]
# Ninja starts a target's compiles while the targets it links are still compiling, which keeps every core busy to
# the end of a build. A folder that an older configure made with another generator is made anew (the compiler
# cache still holds its objects).
set -euo pipefail
dir="$1"; shift
if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
  rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
exec cmake -S "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)" -B "$dir" -G Ninja "$@"

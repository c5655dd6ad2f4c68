#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test WUMP.
# Idempotent: when every package is present, apt is not touched at all.
set -euo pipefail

packages=(
  juce-modules-source
  cmake ninja-build g++ pkg-config ccache
  libasound2-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libexpat1-dev libsqlite3-dev
  xvfb xauth x11-utils libxtst-dev fontconfig-config fonts-dejavu-core
  woff2 fonts-jetbrains-mono
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# The font fetch needs npm. A machine whose Node.js came with its own npm (NodeSource's package conflicts
# with Debian's npm) is left as it is; only a machine without any npm gets Debian's.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

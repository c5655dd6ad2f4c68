#!/usr/bin/env bash
# Puts the four typefaces the editor embeds into OUTDIR as TrueType files, under the names the build
# embeds them by. They are dependencies, never committed:
#   WUMPSlimmer-Regular.ttf    display face: Barlow Condensed SemiBold (OFL), npm @fontsource/barlow-condensed
#   SpaceGrotesk-Bold.ttf      ui face: Space Grotesk Bold (OFL), npm @fontsource/space-grotesk
#   BagelFatOne-CopperMoss.ttf logo face: Bagel Fat One (OFL), npm @fontsource/bagel-fat-one
#   JetBrainsMono-Bold.ttf     mono face (OFL), Debian fonts-jetbrains-mono
# The npm packs are pinned by version and checksum and kept in a cache folder outside the source tree
# (WUMP_FONT_CACHE, else ~/.cache/wump-fonts), so only the first build on a machine needs the registry.
# Needs npm, woff2_decompress (Debian woff2) and fonts-jetbrains-mono: scripts/setup-deps.sh installs them.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
outdir="$1"
cache="${WUMP_FONT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/wump-fonts}"
mkdir -p "$outdir" "$cache"

fail() {
  echo "fetch-fonts: $*" >&2
  exit 1
}

# package version sha256-of-pack file-inside-pack output-name
packs=(
  "@fontsource/barlow-condensed 5.3.0 759fcdd25df64b4ef41653808d849cdb9ba0a520999032ceb137ce035a17e2ea package/files/barlow-condensed-latin-600-normal.woff2 WUMPSlimmer-Regular.ttf"
  "@fontsource/space-grotesk 5.3.0 2adb650694b6387b1862fee8b086a3a47ce9f32c10f20b8ec109aa1fcdfd07b7 package/files/space-grotesk-latin-700-normal.woff2 SpaceGrotesk-Bold.ttf"
  "@fontsource/bagel-fat-one 5.3.0 c683ee0a70a4b8b7cd13f080e8c9ea0c3a405ef5fd54db0484d56a5454fda95b package/files/bagel-fat-one-latin-400-normal.woff2 BagelFatOne-CopperMoss.ttf"
)

# Files left by an earlier run with other pins are made again.
stamp="$outdir/.pins-$(printf '%s\n' "${packs[@]}" | sha256sum | cut -c1-16)"
if [ ! -f "$stamp" ]; then
  rm -f "$outdir"/*.ttf "$outdir"/.pins-*
fi

verified() {
  [ -f "$1" ] && [ "$(sha256sum "$1" | cut -d' ' -f1)" = "$2" ]
}

for entry in "${packs[@]}"; do
  read -r package version sum member output <<<"$entry"
  [ -s "$outdir/$output" ] && continue

  tarball="$cache/$(echo "${package#@}" | tr '/' '-')-$version.tgz"
  if ! verified "$tarball" "$sum"; then
    command -v npm >/dev/null || fail "npm is missing and $tarball is not cached; run scripts/setup-deps.sh"
    echo "fetch-fonts: fetching $package@$version"
    rm -f "$tarball"
    (cd "$cache" && npm pack --silent "$package@$version" >/dev/null) ||
      fail "could not fetch $package@$version from the npm registry (no network?) and no cached copy in $cache"
    verified "$tarball" "$sum" || fail "$tarball does not have the pinned checksum"
  fi

  command -v woff2_decompress >/dev/null || fail "woff2_decompress is missing; run scripts/setup-deps.sh"
  work="$(mktemp -d)"
  tar -xzf "$tarball" -C "$work" "$member"
  woff2_decompress "$work/$member" >/dev/null
  mv "$work/${member%.woff2}.ttf" "$outdir/$output"
  rm -rf "$work"
done

mono_src=/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Bold.ttf
if [ ! -s "$outdir/JetBrainsMono-Bold.ttf" ]; then
  [ -f "$mono_src" ] || fail "$mono_src is missing; run scripts/setup-deps.sh (Debian fonts-jetbrains-mono)"
  cp "$mono_src" "$outdir/JetBrainsMono-Bold.ttf"
fi
touch "$stamp"

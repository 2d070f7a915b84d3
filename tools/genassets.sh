#!/usr/bin/env bash
# Builds tools/genassets.cpp and tools/genhud.cpp and regenerates the start-up content under data/
# (font, fallback texture, logo, crosshairs, GUI cursor, GUI skin and icons, key map) and the game's
# HUD images under packages/hud/. The outputs are committed; the game never needs this.
set -eu
cd "$(dirname "$0")/.."
tools/deps.sh gen
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
common="common/safewrite.cpp common/fixedstring.cpp"
g++ -O2 -std=c++17 -I. tools/genassets.cpp $common $(pkg-config --cflags --libs freetype2) -lz -ljpeg -o "$out/genassets"
g++ -O2 -std=c++17 -I. tools/genhud.cpp $common -lz -ljpeg -o "$out/genhud"
mkdir -p packages/icons
"$out/genassets"
"$out/genhud"

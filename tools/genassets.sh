#!/usr/bin/env bash
# Builds tools/genassets.cpp and regenerates the start-up content under data/ (font, fallback texture,
# logo, crosshair, GUI cursor, GUI skin and icons, key map). The outputs are committed; the game never needs this.
set -eu
cd "$(dirname "$0")/.."
tools/deps.sh gen
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
g++ -O2 -std=c++17 -I. tools/genassets.cpp $(pkg-config --cflags --libs freetype2) -lz -ljpeg -o "$out/genassets"
mkdir -p packages/icons
"$out/genassets"

#!/usr/bin/env bash
# Builds tools/genassets.cpp and regenerates the start-up content under data/ (font, fallback texture,
# logo, crosshair, GUI cursor, key map). The outputs are committed; the game never needs this.
set -eu
cd "$(dirname "$0")/.."
tools/deps.sh gen
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
g++ -O2 -std=c++17 -I. tools/genassets.cpp $(pkg-config --cflags --libs freetype2) -lz -o "$out/genassets"
"$out/genassets"

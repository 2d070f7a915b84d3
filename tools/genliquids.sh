#!/usr/bin/env bash
# Builds tools/genliquids.cpp and rewrites the lava, waterfall, water-layer and grass textures under
# packages/textures/. The outputs are committed; the game never needs this.
set -eu
cd "$(dirname "$0")/.."
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
g++ -O2 -std=c++17 -I. tools/genliquids.cpp -lz -o "$out/genliquids"
mkdir -p packages/textures
"$out/genliquids" .

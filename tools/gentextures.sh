#!/usr/bin/env bash
# Builds tools/gentextures.cpp and rewrites the world textures under packages/textures/. The outputs
# are committed; the game never needs this.
set -eu
cd "$(dirname "$0")/.."
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
g++ -O2 -std=c++17 -I. tools/gentextures.cpp common/safewrite.cpp common/fixedstring.cpp -lz -o "$out/gentextures"
mkdir -p packages/textures
"$out/gentextures" .

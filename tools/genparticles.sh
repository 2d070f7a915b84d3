#!/usr/bin/env bash
# Builds tools/genparticles.cpp and rewrites the particle textures under packages/particles/. The
# outputs are committed; the game never needs this.
set -eu
cd "$(dirname "$0")/.."
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
g++ -O2 -std=c++17 -I. tools/genparticles.cpp common/safewrite.cpp common/fixedstring.cpp -lz -ljpeg -o "$out/genparticles"
mkdir -p packages/particles
"$out/genparticles" .

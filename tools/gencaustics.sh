#!/usr/bin/env bash
# Builds tools/gencaustics.cpp and regenerates the 32 caustics frames under packages/caustics/. The
# outputs are committed; the game never needs this.
set -eu
cd "$(dirname "$0")/.."
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
g++ -O2 -std=c++17 -I. tools/gencaustics.cpp common/safewrite.cpp common/fixedstring.cpp -lz -o "$out/gencaustics"
"$out/gencaustics"

#!/usr/bin/env bash
# Builds tools/genmodels.cpp and rewrites the generated models under packages/models/. The outputs
# are committed, with the md2, md3 and obj readers' fuzzing seeds; the game never needs this.
set -eu
cd "$(dirname "$0")/.."
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
g++ -O2 -std=c++17 -I. tools/genmodels.cpp common/safewrite.cpp common/fixedstring.cpp engine/model/md2normals.cpp -lz -o "$out/genmodels"
"$out/genmodels" . --corpus

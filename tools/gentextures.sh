#!/usr/bin/env bash
# Builds tools/gentextures.cpp and rewrites the world textures under packages/textures/. The outputs
# are committed; the game never needs this.
set -eu
cd "$(dirname "$0")/.."
tool="$(tools/buildtool.sh qm_gentextures)"
mkdir -p packages/textures
"$tool" .

#!/usr/bin/env bash
# Builds tools/genliquids.cpp and rewrites the lava, waterfall, water-layer and grass textures under
# packages/textures/. The outputs are committed; the game never needs this.
set -eu
cd "$(dirname "$0")/.."
tool="$(tools/buildtool.sh qm_genliquids)"
mkdir -p packages/textures
"$tool" .

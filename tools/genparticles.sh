#!/usr/bin/env bash
# Builds tools/genparticles.cpp and rewrites the particle textures under packages/particles/. The
# outputs are committed; the game never needs this.
set -eu
cd "$(dirname "$0")/.."
tool="$(tools/buildtool.sh qm_genparticles)"
mkdir -p packages/particles
"$tool" .

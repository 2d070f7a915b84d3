#!/usr/bin/env bash
# Builds tools/genassets.cpp and tools/genhud.cpp and regenerates the start-up content under data/
# (font, fallback texture, logo, crosshairs, GUI cursor, GUI skin and icons, key map) and the game's
# HUD images under packages/hud/. The outputs are committed; the game never needs this.
set -eu
cd "$(dirname "$0")/.."
tools/deps.sh gen
genassets="$(tools/buildtool.sh qm_genassets)"
genhud="$(tools/buildtool.sh qm_genhud)"
mkdir -p packages/icons
"$genassets"
"$genhud"

#!/usr/bin/env bash
# Builds the map generator (tools/genmap.cpp over the engine's world and map-file code) and rewrites
# the game's maps under packages/ with their .cfg files and data/game_fps.cfg, and the rpg game's
# start map (tools/genrpgmap.cpp, written under the rpg module). The outputs are committed;
# the game never needs this.
set -eu
cd "$(dirname "$0")/.."
"$(tools/buildtool.sh qm_genmap)" .
"$(tools/buildtool.sh qm_genrpgmap)" .

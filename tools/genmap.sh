#!/usr/bin/env bash
# Builds the map generator (tools/genmap.cpp over the engine's world and map-file code) and rewrites
# the game's maps under packages/ with their .cfg files and data/game_fps.cfg, and the rpg game's
# start map (tools/genrpgmap.cpp, written under the rpg module). The outputs are committed;
# the game never needs this.
set -eu
cd "$(dirname "$0")/.."
build="${1:-build-genmap}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQM_CLIENT=ON -DQM_FUZZ=OFF -DQM_BENCH=OFF > /dev/null
cmake --build "$build" -j4 --target qm_genmap qm_genrpgmap > /dev/null
"$build/tests/fpsclient/qm_genmap" .
"$build/tests/rpg/qm_genrpgmap" .

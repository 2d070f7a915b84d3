#!/usr/bin/env bash
# Builds tools/gencaustics.cpp and regenerates the 32 caustics frames under packages/caustics/. The
# outputs are committed; the game never needs this.
set -eu
cd "$(dirname "$0")/.."
tool="$(tools/buildtool.sh qm_gencaustics)"
"$tool"

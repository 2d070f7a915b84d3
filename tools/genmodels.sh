#!/usr/bin/env bash
# Builds tools/genmodels.cpp and rewrites the generated models under packages/models/. The outputs
# are committed, with the md2, md3 and obj readers' fuzzing seeds; the game never needs this.
set -eu
cd "$(dirname "$0")/.."
tool="$(tools/buildtool.sh qm_genmodels)"
"$tool" . --corpus

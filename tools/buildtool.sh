#!/usr/bin/env bash
# usage: tools/buildtool.sh <generator target>
# Builds one content generator from tools/CMakeLists.txt in a release build of its own
# (build-tools, or $QM_TOOLS_BUILD) and prints the path of the executable, so the tools/*.sh scripts
# and a developer run the same build of a generator.
set -eu
cd "$(dirname "$0")/.."
build="${QM_TOOLS_BUILD:-build-tools}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQM_CLIENT=ON -DQM_FUZZ=OFF -DQM_BENCH=OFF -DQM_TESTS=OFF > /dev/null
cmake --build "$build" -j"$(nproc)" --target "$1" > /dev/null
echo "$PWD/$build/tools/$1"

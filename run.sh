#!/usr/bin/env bash
# Builds Quillmarrow (installing what it needs) and starts it; arguments go to the program.
set -eu
cd "$(dirname "$0")"
tools/deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target quillmarrow
# settings, saved configuration and screenshots go to a home folder of their own, not the source tree
exec ./build/quillmarrow -q"${QUILLMARROW_HOME:-$HOME/.quillmarrow}" "$@"

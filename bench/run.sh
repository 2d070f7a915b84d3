#!/usr/bin/env bash
# Builds the benchmarks optimised (no sanitisers) and runs each; every line: figure, ours, reference, ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQM_LTO=ON -DQM_BENCH=ON -DQM_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)"
for b in build-bench/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done

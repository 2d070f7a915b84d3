#!/usr/bin/env bash
# Builds the benchmarks optimised (no sanitisers) and runs each; every line: figure, ours, reference, ratio.
# A benchmark prints its own lines only: one whose set-up ran script commands its link lacks (the engine's
# "unknown command" lines) fails the run after the others have run.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQM_LTO=ON -DQM_BENCH=ON -DQM_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)"
noisy=""
for b in build-bench/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@" | tee build-bench/bench.out
  if grep -q '^unknown command: ' build-bench/bench.out; then noisy="$noisy $(basename "$b")"; fi
done
rm -f build-bench/bench.out
if [ -n "$noisy" ]; then
  echo "benchmarks printing the engine's script errors:$noisy" >&2
  exit 1
fi

#!/usr/bin/env bash
# Builds and runs every test in two lanes. The fast lane first (a few minutes): the sanitised build and
# the optimised program, warnings as errors, and the tests that need no window. Then the rest: the
# windowed tests under Xvfb, the threaded tests under ThreadSanitizer and each fuzz target briefly.
# usage: ./test.sh [--fast]   (--fast: the fast lane only)
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh test
jobs="$(nproc)"
fast=0
[ "${1:-}" = --fast ] && fast=1

# the sources follow .clang-format (a check; it rewrites nothing)
tools/checkformat.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_TESTS=ON -DQM_WERROR=ON >/dev/null
cmake --build build-test -j"$jobs"
# the optimised program as ./run.sh builds it: the optimiser sees warnings the debug build does not
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_TESTS=OFF -DQM_WERROR=ON >/dev/null
cmake --build build -j"$jobs" --target quillmarrow
# leak checking stays on (ASan's default); binaries that drive X and Mesa turn it off themselves,
# since those libraries keep small allocations to the end
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# system tests start real servers and windows on a loaded machine; a test that fails is run again
# (up to three runs in all) so that a lost race for a free port or a slow start does not fail the
# whole run, while a real fault fails every time. A test that needs a rerun is a fault of its own:
# each lane names every rerun at its end, so none goes unseen
lane()
{
  local log="build-test/ctest-$1.log" status=0
  shift
  (cd build-test && ctest --output-on-failure -j"$jobs" --timeout 600 --repeat until-pass:3 "$@") 2>&1 | tee "$log" || status=$?
  awk -f tools/ctestreruns.awk "$log"
  return "$status"
}
lane fast -LE window
echo "fast lane passed"
[ "$fast" = 1 ] && exit 0
lane window -L window

# the code that runs threads, under ThreadSanitizer: one small separate build of those tests only
# (the light baker's timer thread against the bake; the PVS generator's worker threads)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_TSAN=ON -DQM_TESTS=ON >/dev/null
cmake --build build-tsan -j"$jobs" --target test_light test_pvsgen
(root="$PWD" && cd build-tsan/tests/engine/edit/light && TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/engine/edit/light/tsan.supp" ./test_light --gtest_filter='baketest.closed_room*:baketest.escape*')
TSAN_OPTIONS="halt_on_error=1" build-tsan/tests/engine/edit/pvsgen/test_pvsgen --gtest_filter='generation.threadedrun*:generation.escape*'

# fuzz targets: clang with libFuzzer, each run for a short bounded time over its seed corpus
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_FUZZ=ON -DQM_TESTS=OFF -DQM_CLIENT=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
for f in build-fuzz/tests/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name="$(basename "$f")"
  corpus="tests/fuzz/corpus/${name#fuzz_}"
  work="build-fuzz/corpus-${name#fuzz_}"
  mkdir -p "$work"
  echo "fuzzing $name"
  # crashes land in build-fuzz/ as crash-* files; a crash fails the run
  "$f" -max_total_time="${FUZZ_SECONDS:-20}" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="build-fuzz/$name-" \
    "$work" "$corpus" > "build-fuzz/$name.log" 2>&1 || { tail -n 40 "build-fuzz/$name.log"; exit 1; }
  tail -n 1 "build-fuzz/$name.log"
done
echo "all tests passed"

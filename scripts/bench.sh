#!/usr/bin/env bash
# Builds the benchmark in ./build (Release) and runs it: ns per stereo frame of
# the voice chain (bare cells, processBlock, hosted VST3) and their ratios.
# Extra arguments go to the benchmark, e.g. --benchmark_filter=vst3.
# Defaults: 5 repetitions, medians reported. Compare figures from a quiet machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build tests

if [ ! -f build/CMakeCache.txt ]; then
    bash scripts/configure.sh
fi

cmake --build build -j"${MURLANE_JOBS:-$(nproc)}" --target murlane-bench

exec build/tools/bench/murlane-bench \
    --benchmark_repetitions=5 \
    --benchmark_display_aggregates_only=true \
    "$@"

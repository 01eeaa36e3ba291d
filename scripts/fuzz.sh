#!/usr/bin/env bash
# Fuzzes the loading of saved states with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer: builds the fuzzer with clang in a build tree of
# its own, replays the seed corpus (fuzz/corpus) and the inputs of earlier
# findings (tests/state/regressions), then runs for a bounded time.
# Exits non-zero on any finding; the input that caused it is kept in the
# fuzz build tree under findings/.
#
#   scripts/fuzz.sh [seconds]          default 30 seconds
#
# Environment: MURLANE_FUZZ_BUILD (build tree, default build-fuzz),
# MURLANE_FUZZ_JOBS (build jobs, default all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
build="${MURLANE_FUZZ_BUILD:-build-fuzz}"
jobs="${MURLANE_FUZZ_JOBS:-${MURLANE_JOBS:-$(nproc)}}"

launcher=()
if command -v ccache >/dev/null 2>&1 && [ -z "${CI:-}" ]; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake --preset fuzz -B "$build" "${launcher[@]}"
cmake --build "$build" -j"$jobs" --target murlane_state_fuzzer

fuzzer="$build/fuzz/murlane_state_fuzzer"
findings="$build/findings"
corpus="$build/corpus"
rm -rf "$findings"
mkdir -p "$findings" "$corpus"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

common=(-rss_limit_mb=2048 -timeout=10 -max_len=16384 -dict=fuzz/settings.dict
        -artifact_prefix="$findings/" -print_final_stats=1)

echo "== Replaying the seed corpus and the inputs of earlier findings"
"$fuzzer" "${common[@]}" -runs=0 fuzz/corpus
"$fuzzer" "${common[@]}" tests/state/regressions/*.bin

echo "== Fuzzing for $seconds seconds"
"$fuzzer" "${common[@]}" -max_total_time="$seconds" "$corpus" fuzz/corpus

echo "== No findings"

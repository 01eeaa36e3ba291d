#!/usr/bin/env bash
# Fuzzes the loading of saved states with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer: builds the fuzzers with clang in a build tree of
# their own, replays their seed corpora and the inputs of earlier findings,
# then runs each for a bounded time:
#   murlane_state_fuzzer       the settings document (fuzz/corpus,
#                              tests/state/regressions)
#   murlane_vst3_state_fuzzer  the built VST3 plug-in, instrumented too, as a
#                              host restores it (tests/state/saved,
#                              fuzz/vst3-corpus, tests/state/vst3-regressions)
# Exits non-zero on any finding; the input that caused it is kept in the
# fuzz build tree under findings/.
#
#   scripts/fuzz.sh [seconds]          default 30 seconds for each fuzzer
#
# Environment: MURLANE_FUZZ_BUILD (build tree, default build-fuzz),
# MURLANE_FUZZ_JOBS (build jobs, default all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
bash scripts/install-deps.sh build fuzz

seconds="${1:-30}"
build="${MURLANE_FUZZ_BUILD:-build-fuzz}"
jobs="${MURLANE_FUZZ_JOBS:-$(murlane_jobs)}"

cmake --preset fuzz -B "$build" -DMURLANE_LINUX_FORMATS=OFF "${murlane_launcher[@]}"
cmake --build "$build" -j"$jobs" --target murlane_state_fuzzer murlane_vst3_state_fuzzer

findings="$build/findings"
rm -rf "$findings"
mkdir -p "$findings" "$build/corpus" "$build/vst3-corpus"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

common=(-rss_limit_mb=2048 -timeout=10 -max_len=16384 -artifact_prefix="$findings/" -print_final_stats=1)

state=("$build/fuzz/murlane_state_fuzzer" "${common[@]}" -dict=fuzz/settings.dict)
vst3=("$build/fuzz/murlane_vst3_state_fuzzer" "${common[@]}" -dict=fuzz/vst3-state.dict)

echo "== Replaying the seed corpora and the inputs of earlier findings"
"${state[@]}" -runs=0 fuzz/corpus
"${state[@]}" tests/state/regressions/*.bin
"${vst3[@]}" -runs=0 tests/state/saved fuzz/vst3-corpus
"${vst3[@]}" tests/state/vst3-regressions/*.bin

echo "== Fuzzing the settings document for $seconds seconds"
"${state[@]}" -max_total_time="$seconds" "$build/corpus" fuzz/corpus

echo "== Fuzzing the VST3 plug-in's state for $seconds seconds"
"${vst3[@]}" -max_total_time="$seconds" "$build/vst3-corpus" tests/state/saved fuzz/vst3-corpus

echo "== No findings"

#!/usr/bin/env bash
# Builds everything and runs every test through CTest, then the plug-in
# validators on the built plug-ins, then the same build, tests and
# validators against JUCE 8 (when ../shared has it), then fuzzes the
# loading of saved states for a bounded time (clang, sanitizers; its own
# build tree). Set MURLANE_SKIP_FUZZ=1 to leave the fuzzing out,
# MURLANE_SKIP_JUCE8=1 to leave JUCE 8 out.
# Window tests need an X display: without one, everything runs under one
# private Xvfb. Validator reports are kept in build/logs/.
# Arguments go to ctest (for example -L state, or -R 'Chain.*').
# MURLANE_JOBS sets the number of parallel build and test jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

# The packages, once: MURLANE_DEPS_INSTALLED tells this script again under
# Xvfb and scripts/juce8.sh that they are installed.
if [ -z "${MURLANE_DEPS_INSTALLED:-}" ]; then
    sets=(build tests validators)
    if [ -z "${MURLANE_SKIP_FUZZ:-}" ]; then
        sets+=(fuzz)
    fi
    bash scripts/install-deps.sh "${sets[@]}"
    export MURLANE_DEPS_INSTALLED=1
fi
murlane_with_display scripts/test.sh "$@"

bash scripts/configure.sh -DMURLANE_BUILD_TESTS=ON
jobs="$(murlane_jobs)"
cmake --build build -j"$jobs"
# The Windows plug-ins, when built (scripts/windows-build.sh), are brought up to date and tested under Wine.
if [ -f build-windows/CMakeCache.txt ]; then cmake --build build-windows -j"$jobs"; fi

ctest --test-dir build --output-on-failure -j"$jobs" "$@"

bash scripts/validate.sh build build/logs/validators
bash scripts/validate-windows.sh build-windows build/logs/validators-windows build/wine-prefix
bash scripts/juce8.sh "$@"

if [ -z "${MURLANE_SKIP_FUZZ:-}" ]; then
    bash scripts/fuzz.sh 30
fi

#!/usr/bin/env bash
# Builds everything and runs every test through CTest, then fuzzes the
# loading of saved states for a bounded time (clang, sanitizers; its own
# build tree). Set MURLANE_SKIP_FUZZ=1 to leave the fuzzing out.
# Window tests need an X display: without one, a private Xvfb is started.
# Arguments go to ctest (for example -L state, or -R 'Chain.*').
# MURLANE_JOBS sets the number of parallel build and test jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/configure.sh -DMURLANE_BUILD_TESTS=ON
jobs="${MURLANE_JOBS:-$(nproc)}"
cmake --build build -j"$jobs"
# The Windows plug-ins, when built (scripts/windows-build.sh), are brought up to date and tested under Wine.
if [ -f build-windows/CMakeCache.txt ]; then cmake --build build-windows -j"$jobs"; fi

ctest_command=(ctest --test-dir build --output-on-failure -j"$jobs" "$@")

if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1024x768x24" "${ctest_command[@]}"
else
    "${ctest_command[@]}"
fi

if [ -z "${MURLANE_SKIP_FUZZ:-}" ]; then
    bash scripts/fuzz.sh 30
fi

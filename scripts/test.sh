#!/usr/bin/env bash
# Builds everything and runs every test through CTest, then fuzzes the
# loading of saved states for a bounded time (clang, sanitizers; its own
# build tree). Set MURLANE_SKIP_FUZZ=1 to leave the fuzzing out.
# Window tests need an X display: without one, a private Xvfb is started.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/configure.sh -DMURLANE_BUILD_TESTS=ON
jobs="$(nproc)"
cmake --build build -j"$jobs"

run_ctest() {
    ctest --test-dir build --output-on-failure -j"$jobs" "$@"
}

if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1024x768x24" bash -c "$(declare -f run_ctest); jobs=$jobs; run_ctest $*"
else
    run_ctest "$@"
fi

if [ -z "${MURLANE_SKIP_FUZZ:-}" ]; then
    bash scripts/fuzz.sh 30
fi

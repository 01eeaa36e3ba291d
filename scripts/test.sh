#!/usr/bin/env bash
# Builds everything and runs every test through CTest.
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

#!/usr/bin/env bash
# Configures the build tree in ./build (Release, with tests and tools: the
# "tests" preset of CMakePresets.json). Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."

launcher=()
if command -v ccache >/dev/null 2>&1 && [ -z "${CI:-}" ]; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake --preset tests "${launcher[@]}" "$@"

#!/usr/bin/env bash
# Configures the build tree in ./build (Release, with tests and tools: the
# "tests" preset of CMakePresets.json). Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

cmake --preset tests "${murlane_launcher[@]}" "$@"

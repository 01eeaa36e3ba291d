#!/usr/bin/env bash
# Builds and tests the project against JUCE 8.0.12 as well, in a build tree of
# its own (build-juce8, the "juce8" preset): every CTest test that involves
# JUCE, including the comparison of its plug-ins with the main build's
# (build/plugins, which must be built) bit for bit, then the validators on its
# plug-ins (reports in build/logs/validators-juce8).
#
#   scripts/juce8.sh [ctest arguments...]
#
# JUCE 8 is looked for in $MURLANE_SHARED_DIR/juce-8.0.12, by default in
# ../shared/juce-8.0.12 beside the repository; without it the script says so
# in one line and succeeds. MURLANE_SKIP_JUCE8=1 leaves it all out.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
root="$(pwd)"

juce="${MURLANE_SHARED_DIR:-$root/../shared}/juce-8.0.12"
build=build-juce8

if [ -n "${MURLANE_SKIP_JUCE8:-}" ]; then
    echo "== JUCE 8 build skipped (MURLANE_SKIP_JUCE8 is set)"
    exit 0
fi
if [ ! -f "$juce/CMakeLists.txt" ]; then
    echo "== JUCE 8 build skipped: no JUCE 8.0.12 in $juce (MURLANE_SHARED_DIR sets where to look)"
    exit 0
fi
# The same path however it was reached, so that the build tree (and ccache)
# see one JUCE.
juce="$(cd "$juce" && pwd -P)"
if [ ! -d "$root/build/plugins" ]; then
    echo "error: build the main tree first (scripts/test.sh does): its plug-ins are the reference" >&2
    exit 1
fi

# (Installed already when MURLANE_DEPS_INSTALLED is set: by the test command,
# or by this script before it runs itself again under Xvfb.)
if [ -z "${MURLANE_DEPS_INSTALLED:-}" ]; then
    bash scripts/install-deps.sh build tests validators
    export MURLANE_DEPS_INSTALLED=1
fi
# The window tests need an X display.
murlane_with_display scripts/juce8.sh "$@"

jobs="$(murlane_jobs)"
# JUCE 8 builds its helper tool (juceaide) while configuring, through
# cmake --build without a job count of its own: it gets ours.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}"

echo "== JUCE 8: building and testing in $build against $juce"
start=$SECONDS
cmake --preset juce8 -DMURLANE_JUCE_DIR="$juce" -DMURLANE_REFERENCE_PLUGIN_DIR="$root/build/plugins" "${murlane_launcher[@]}"
cmake --build "$build" -j"$jobs"
# Not again here: the math check uses no JUCE; the Windows plug-ins are a
# build of their own (on JUCE 7); the Debian package is made from the main
# tree only (on Debian's JUCE, which links the system's libpng and libjpeg
# where JUCE 8 compiles in its own copies, which Debian's rules forbid in a
# package). All three are tested by the main tree.
ctest --test-dir "$build" --output-on-failure -j"$jobs" -LE '^(mathcheck|windows|package)$' "$@"
echo "== JUCE 8: built and tested in $((SECONDS - start)) s"

bash scripts/validate.sh "$build" build/logs/validators-juce8

#!/usr/bin/env bash
# The first command on a fresh Debian 12 machine:
#   installs the packages building and the demo need (scripts/install-deps.sh
#   build: apt-get, as root or through sudo),
#   configures and builds in ./build the VST3 and VST2 plug-ins, on Linux also
#   the LV2 plug-in, the standalone program and the manual pages, and the
#   offline renderer,
#   renders a demo voice through every mode into build/demo/,
#   checks that everything scripts/deliverables.list names is there, and
#   prints it (or fails, naming what is missing).
# Needs no display. Extra arguments go to scripts/configure.sh (cmake).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
. scripts/lib.sh

bash scripts/install-deps.sh build

# The tests are left out of a new build tree (their packages are the test
# command's); a tree the test command configured keeps them.
tests=OFF
if grep -qx 'MURLANE_BUILD_TESTS:BOOL=ON' build/CMakeCache.txt 2>/dev/null; then
    tests=ON
fi
bash scripts/configure.sh -DMURLANE_BUILD_TESTS="$tests" "$@"

jobs="$(murlane_jobs)"
# murlane_deliverables: every plug-in format, the programs and their manual
# pages, all that cmake --install and the package take.
cmake --build build -j"$jobs" --target murlane_deliverables murlane-demo-voice

render="$root/build/tools/render/murlane-render"
demo_voice="$root/build/tools/render/murlane-demo-voice"
demo="$root/build/demo"

mkdir -p "$demo"
rm -f "$demo"/*.wav

# The demo take: synthetic speech when espeak-ng is there, otherwise a
# voice-like signal of our own; either way at changing levels over room noise.
speech="$demo/speech-raw.wav"
if murlane_demo_speech "$speech"; then
    "$demo_voice" --speech "$speech" "$demo/voice.wav"
    voice_source="speech from espeak-ng"
else
    echo "espeak-ng is missing or failed: using a synthetic voice for the demo." >&2
    "$demo_voice" "$demo/voice.wav"
    voice_source="a synthetic voice"
fi
rm -f "$speech"

for mode in bypass Gentle Medium Powerful; do
    "$render" --mode "$mode" "$demo/voice.wav" "$demo/voice-$mode.wav"
done

echo
if ! built="$(bash scripts/check-deliverables.sh --built)"; then
    echo "error: the first command did not make all it should (above); see scripts/deliverables.list" >&2
    exit 1
fi

cat <<EOF
Built:
$built

The program plays the effect live, from the microphone to the speakers; the
renderer renders audio files through it (murlane-render --help). The demo
input is $voice_source at changing levels over room noise; voice-<mode>.wav
is the input rendered in each mode.

To install for yourself (~/.vst3, ~/.vst, ~/.lv2, ~/.local/bin): cmake --install build
For the whole system (/usr/lib/vst3, lxvst, lv2, /usr/bin):     sudo cmake --install build --prefix /usr
The Debian package:                                              cpack --config build/CPackConfig.cmake -B build/package
EOF

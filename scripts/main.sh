#!/usr/bin/env bash
# The first command on a fresh Debian 12 machine:
#   installs the build packages (apt-get, as root or through sudo),
#   configures and builds the VST3 and VST2 plug-ins, on Linux also the LV2
#   plug-in and the standalone program, and the offline renderer in ./build,
#   then renders a demo voice through every mode into build/demo/.
# Needs no display. Extra arguments go to scripts/configure.sh (cmake).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

bash scripts/install-deps.sh
bash scripts/configure.sh "$@"

jobs="${MURLANE_JOBS:-$(nproc 2>/dev/null || echo 2)}"
# murlane_deliverables: every plug-in format, the programs and their manual
# pages (on Linux), all that cmake --install and the package take.
if cmake --build build --target help | grep -q murlane_deliverables; then
    cmake --build build -j"$jobs" --target murlane_deliverables murlane-demo-voice
else
    cmake --build build -j"$jobs" --target Murlane_VST3 Murlane_VST murlane-render murlane-demo-voice
fi

render="$root/build/tools/render/murlane-render"
demo_voice="$root/build/tools/render/murlane-demo-voice"
demo="$root/build/demo"

mkdir -p "$demo"
rm -f "$demo"/*.wav

# The demo take: synthetic speech when espeak-ng is there, otherwise a
# voice-like signal of our own; either way at changing levels over room noise.
text="Hello, and welcome. This is a short test of a voice effect. \
Some of these words are spoken close to the microphone, and some of them drift away, \
becoming quiet and thin. Listen to how the quiet phrases come forward, \
how the room noise between them is pushed down, and how the voice gains presence and air. \
That is the end of the demonstration. Thank you for listening."

speech="$demo/speech-raw.wav"
if command -v espeak-ng >/dev/null 2>&1 && espeak-ng -s 150 -w "$speech" "$text" 2>/dev/null && [ -s "$speech" ]; then
    "$demo_voice" --speech "$speech" "$demo/voice.wav"
    voice_source="speech from espeak-ng"
else
    echo "espeak-ng is missing or failed: using a synthetic voice for the demo." >&2
    "$demo_voice" "$demo/voice.wav"
    voice_source="synthetic voice"
fi
rm -f "$speech"

modes=(bypass Gentle Medium Powerful)
for mode in "${modes[@]}"; do
    "$render" --mode "$mode" "$demo/voice.wav" "$demo/voice-$mode.wav"
done

vst3="$(find "$root/build/plugins/VST3" -maxdepth 1 -name '*.vst3' -print -quit)"
vst2="$(find "$root/build/plugins/VST" -maxdepth 1 -name '*.so' -print -quit)"
lv2="$(find "$root/build/plugins/LV2" -maxdepth 1 -name '*.lv2' -print -quit 2>/dev/null || true)"
standalone="$root/build/plugins/Standalone/murlane"

cat <<EOF

Built:
  VST3 plug-in:  $vst3
  VST2 plug-in:  $vst2
EOF
if [ -n "$lv2" ]; then
    echo "  LV2 plug-in:   $lv2"
fi
if [ -x "$standalone" ]; then
    echo "  Program:       $standalone   (the effect live: microphone to speakers)"
fi
cat <<EOF
  Renderer:      $render   (--help for usage)

Demo in $demo/:
  voice.wav            the input: $voice_source at changing levels over room noise
EOF
for mode in "${modes[@]}"; do
    printf '  %-20s the input rendered in mode "%s"\n' "voice-$mode.wav" "$mode"
done
cat <<EOF

To install for yourself (~/.vst3, ~/.vst, ~/.lv2, ~/.local/bin): cmake --install build
For the whole system (/usr/lib/vst3, lxvst, lv2, /usr/bin):     sudo cmake --install build --prefix /usr
The Debian package:                                              cpack --config build/CPackConfig.cmake -B build/package
EOF

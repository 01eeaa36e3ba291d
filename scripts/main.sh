#!/usr/bin/env bash
# The first command on a fresh Debian 12 machine:
#   installs the build packages (apt-get, as root or through sudo),
#   configures and builds the VST3 and VST2 plug-ins and the offline renderer
#   in ./build, then renders a demo voice through every mode into build/demo/.
# Needs no display. Extra arguments go to scripts/configure.sh (cmake).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

bash scripts/install-deps.sh
bash scripts/configure.sh "$@"

jobs="${MURLANE_JOBS:-$(nproc 2>/dev/null || echo 2)}"
cmake --build build -j"$jobs" --target Murlane_VST3 Murlane_VST murlane-render murlane-demo-voice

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

cat <<EOF

Built:
  VST3 plug-in:  $vst3
  VST2 plug-in:  $vst2
  Renderer:      $render   (--help for usage)

Demo in $demo/:
  voice.wav            the input: $voice_source at changing levels over room noise
EOF
for mode in "${modes[@]}"; do
    printf '  %-20s the input rendered in mode "%s"\n' "voice-$mode.wav" "$mode"
done
cat <<EOF

To install the plug-ins into ~/.vst3 and ~/.vst: cmake --install build
EOF

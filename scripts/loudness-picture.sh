#!/usr/bin/env bash
# Draws docs/loudness-demo.png: the short-term loudness of the demo voice
# over time, as it goes in and as each mode renders it; the same 20 dB
# quieter; and the quiet take with --target podcast (-16 LUFS, true peak at
# most -1 dBTP); the usual delivery targets marked. Then prints, as a Markdown table for
# docs/loudness.md, how the output's loudness depends on the input's level
# (the demo at 0, -10 and -20 dB) and the mode, with and without the target.
#
# The demo take is made as scripts/main.sh makes it (synthetic speech from
# espeak-ng when it is there, murlane_demo_speech of scripts/lib.sh, else the
# synthetic voice of tools/voice) and turned down with murlane-demo-voice
# --gain. Needs a build tree (made here when missing); installs nothing.
# Files go to build/loudness-picture/.
#
# Usage: bash scripts/loudness-picture.sh [--help]
# (--help prints this and changes nothing.)
set -euo pipefail

usage() {
    sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'
}

for argument in "$@"; do
    case "$argument" in
        -h | --help)
            usage
            exit 0
            ;;
        *)
            echo "loudness-picture.sh: unknown argument '$argument' (it takes none; see --help)" >&2
            exit 2
            ;;
    esac
done

cd "$(dirname "$0")/.."
root="$(pwd)"
. scripts/lib.sh

if [ ! -f build/CMakeCache.txt ]; then
    bash scripts/configure.sh
fi
cmake --build build -j"$(murlane_jobs)" --target murlane-render murlane-demo-voice murlane-loudness-picture

render="$root/build/tools/render/murlane-render"
demo_voice="$root/build/tools/render/murlane-demo-voice"
picture="$root/build/tools/render/murlane-loudness-picture"
work="$root/build/loudness-picture"
rm -rf "$work"
mkdir -p "$work"

speech=()
if murlane_demo_speech "$work/speech.wav"; then
    speech=(--speech "$work/speech.wav")
    source_text="speech from espeak-ng"
else
    source_text="the synthetic voice (espeak-ng is missing)"
fi

levels=(0 -10 -20)
modes=(bypass Gentle Medium Powerful)
for level in "${levels[@]}"; do
    "$demo_voice" "${speech[@]}" --gain "$level" "$work/voice$level.wav"
    for mode in "${modes[@]}"; do
        "$render" -q --mode "$mode" "$work/voice$level.wav" "$work/voice$level-$mode.wav"
        "$render" -q --mode "$mode" --target podcast "$work/voice$level.wav" "$work/voice$level-$mode-podcast.wav" || [ $? -eq 3 ]
    done
done

"$picture" docs/loudness-demo.png \
    --panel "The demo voice ($source_text), rendered in each mode" \
    "input=$work/voice0.wav" "Gentle=$work/voice0-Gentle.wav" "Medium=$work/voice0-Medium.wav" "Powerful=$work/voice0-Powerful.wav" \
    --panel "The same 20 dB quieter (a quiet microphone), rendered in each mode" \
    "input=$work/voice-20.wav" "Gentle=$work/voice-20-Gentle.wav" "Medium=$work/voice-20-Medium.wav" "Powerful=$work/voice-20-Powerful.wav" \
    --panel "The quiet take with --target podcast (-16 LUFS, true peak at most -1 dBTP)" \
    "input=$work/voice-20.wav" "Gentle=$work/voice-20-Gentle-podcast.wav" "Medium=$work/voice-20-Medium-podcast.wav" \
    "Powerful=$work/voice-20-Powerful-podcast.wav"
echo "Wrote docs/loudness-demo.png ($(stat -c %s docs/loudness-demo.png) bytes)"

# "loudness -27.0 LUFS, LRA 12.0 LU, true peak -6.0 dBTP" of --measure's line.
measured() {
    "$render" --measure "$1" | sed -n 's/.*loudness \([^ ]*\) LUFS, LRA \([^ ]*\) LU, true peak \([^ ]*\) dBTP.*/\1 \2 \3/p'
}

echo
echo "$(date +%Y-%m-%d), $source_text, \`bash scripts/loudness-picture.sh\`:"
echo
echo "| input | mode | out: LUFS, LRA, true peak | with \`--target podcast\` |"
echo "| --- | --- | --- | --- |"
for level in "${levels[@]}"; do
    read -r in_lufs in_lra _ <<<"$(measured "$work/voice$level.wav")"
    for mode in "${modes[@]}"; do
        read -r out_lufs out_lra out_peak <<<"$(measured "$work/voice$level-$mode.wav")"
        read -r t_lufs t_lra t_peak <<<"$(measured "$work/voice$level-$mode-podcast.wav")"
        printf '| %s dB: %s LUFS, LRA %s | %s | %s LUFS, %s LU, %s dBTP | %s LUFS, %s LU, %s dBTP |\n' \
            "$level" "$in_lufs" "$in_lra" "$mode" "$out_lufs" "$out_lra" "$out_peak" "$t_lufs" "$t_lra" "$t_peak"
    done
done

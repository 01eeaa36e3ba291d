#!/usr/bin/env bash
# What a podcaster's file costs: a 10-minute 48 kHz stereo take (the demo's
# speech over room noise at changing levels, repeated), on one core, brought
# to -16 LUFS under -1 dBTP into a 128 kbps MP3, by murlane-render
# (--target podcast, decoded and checked) and by ffmpeg (loudnorm in two
# passes, the second linear, then libmp3lame at the same bit rate). Also,
# for what the parts cost: murlane-render --target podcast into a WAV, a
# plain render, and libmp3lame alone. Processor time (user + system), the
# forms taking turns, best of the runs; ratios to the ffmpeg pair.
#
#   MURLANE_BENCH_DIR    where the files go (default build/bench-podcast)
#   MURLANE_BENCH_RUNS   runs of each form (default 3)
#   MURLANE_BENCH_CORE   the core everything runs on (default 0)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
bash scripts/install-deps.sh build
command -v ffmpeg >/dev/null || bash scripts/install-deps.sh tests

if [ ! -f build/CMakeCache.txt ]; then
    bash scripts/configure.sh -DMURLANE_BUILD_TESTS=OFF
fi

cmake --build build -j"${MURLANE_JOBS:-$(nproc)}" --target murlane-render murlane-demo-voice

render="$PWD/build/tools/render/murlane-render"
folder="${MURLANE_BENCH_DIR:-build/bench-podcast}"
runs="${MURLANE_BENCH_RUNS:-3}"
core="${MURLANE_BENCH_CORE:-0}"
take="$folder/take.wav"
mkdir -p "$folder"

if [ ! -f "$take" ]; then
    speech=()
    if murlane_demo_speech "$folder/speech.wav"; then
        speech=(--speech "$folder/speech.wav")
    fi
    build/tools/render/murlane-demo-voice "${speech[@]}" "$folder/demo.wav"
    ffmpeg -nostdin -v error -y -stream_loop -1 -i "$folder/demo.wav" -t 600 -c:a pcm_f32le "$take"
fi

one_core() { taskset -c "$core" "$@"; }

ffmpeg_pair() {
    local stats measured
    stats="$(one_core ffmpeg -nostdin -hide_banner -nostats -threads 1 -i "$take" \
        -af loudnorm=I=-16:TP=-1:LRA=11:print_format=json -f null - 2>&1 | sed -n '/^{/,/^}/p')"
    measured="$(awk -F'"' '/input_i/ {i=$4} /input_tp/ {tp=$4} /input_lra/ {lra=$4} /input_thresh/ {th=$4} /target_offset/ {o=$4}
        END { printf "measured_I=%s:measured_TP=%s:measured_LRA=%s:measured_thresh=%s:offset=%s", i, tp, lra, th, o }' <<<"$stats")"
    one_core ffmpeg -nostdin -v error -y -threads 1 -i "$take" \
        -af "loudnorm=I=-16:TP=-1:LRA=11:$measured:linear=true,aresample=48000" -c:a libmp3lame -b:a 128k "$folder/ffmpeg.mp3"
}

labels=("ffmpeg: loudnorm two-pass + libmp3lame 128k" "murlane-render --target podcast to .mp3"
        "murlane-render --target podcast to .wav" "murlane-render plain to .wav" "libmp3lame 128k alone")
forms=(ffmpeg_pair
       "one_core $render -q --target podcast --report $folder/report.jsonl $take $folder/out.mp3"
       "one_core $render -q --target podcast $take $folder/out.wav"
       "one_core $render -q $take $folder/plain.wav"
       "one_core ffmpeg -nostdin -v error -y -threads 1 -i $take -c:a libmp3lame -b:a 128k $folder/lame.mp3")

echo "a 600 s take, 48 kHz stereo, in $folder; core $core; best of $runs runs"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
times=()
for _ in $(seq "$runs"); do
    for f in "${!labels[@]}"; do
        rm -f "$folder"/out.* "$folder"/ffmpeg.mp3 "$folder"/lame.mp3 "$folder"/plain.wav
        cpu="$( { TIMEFORMAT='%3U %3S'; time ${forms[$f]} >/dev/null 2>&1; } 2>&1 | awk 'END { printf "%.3f", $1 + $2 }')"
        if [ -z "${times[$f]:-}" ] || awk -v a="$cpu" -v b="${times[$f]}" 'BEGIN { exit !(a < b) }'; then
            times[$f]="$cpu"
        fi
    done
done

for f in "${!labels[@]}"; do
    printf '  %-46s %7.2f s  x%s of the ffmpeg pair\n' "${labels[$f]}" "${times[$f]}" \
        "$(awk -v a="${times[$f]}" -v b="${times[0]}" 'BEGIN { printf "%.2f", a / b }')"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
grep -o '"out":{"lufs":[-0-9.]*\|"decoded":{"lufs":[-0-9.]*,"lra":[-0-9.]*,"true_peak_dbtp":[-0-9.]*\|"encodes":[0-9]*' "$folder/report.jsonl" | tr '\n' ' '
echo

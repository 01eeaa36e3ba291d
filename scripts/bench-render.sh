#!/usr/bin/env bash
# Batch-rendering speed of murlane-render: a folder of 32 one-minute 48 kHz
# stereo files (synthetic speech, 32-bit float WAV) rendered in "Medium" with
# --out-dir at 1, 2, 4 and 8 jobs (or the job counts given as arguments).
# For each count it prints the renderer's own total line (audio seconds per
# wall-clock second), its scaling against the first count, and the machine's
# load average just before the run: on a busy machine the figures mean little.
#
#   MURLANE_BENCH_DIR   where the files go (default build/bench-render; a
#                       folder on tmpfs such as /dev/shm/x leaves the disk out)
#   MURLANE_BENCH_RUNS  runs per job count, the fastest is reported (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build

if [ ! -f build/CMakeCache.txt ]; then
    bash scripts/configure.sh -DMURLANE_BUILD_TESTS=OFF
fi

cmake --build build -j"${MURLANE_JOBS:-$(nproc)}" --target murlane-render murlane-demo-voice

render="$PWD/build/tools/render/murlane-render"
demo_voice="$PWD/build/tools/render/murlane-demo-voice"
folder="${MURLANE_BENCH_DIR:-build/bench-render}"
runs="${MURLANE_BENCH_RUNS:-3}"
num_files=32
seconds=60

mkdir -p "$folder/in"
if [ ! -f "$folder/in/voice-$num_files.wav" ]; then
    "$demo_voice" --seconds "$seconds" "$folder/in/voice-1.wav"
    for i in $(seq 2 "$num_files"); do
        cp "$folder/in/voice-1.wav" "$folder/in/voice-$i.wav"
    done
fi

job_counts=("$@")
if [ ${#job_counts[@]} -eq 0 ]; then
    job_counts=(1 2 4 8)
fi

echo "$num_files files of $seconds s, 48 kHz stereo, in $folder; $(nproc) cores; best of $runs runs"
first_speed=""
for jobs in "${job_counts[@]}"; do
    best_speed=0
    best_line=""
    best_load=""
    for _ in $(seq "$runs"); do
        rm -rf "$folder/out"
        load="$(cut -d' ' -f1-3 /proc/loadavg)"
        line="$("$render" --mode Medium -j "$jobs" --out-dir "$folder/out" "$folder"/in/*.wav | tail -n 1)"
        speed="$(sed -n 's/.*(\([0-9.]*\)x real time).*/\1/p' <<<"$line")"
        if awk -v a="$speed" -v b="$best_speed" 'BEGIN { exit !(a > b) }'; then
            best_speed="$speed"
            best_line="$line"
            best_load="$load"
        fi
    done
    first_speed="${first_speed:-$best_speed}"
    scaling="$(awk -v a="$best_speed" -v b="$first_speed" 'BEGIN { printf "%.2f", a / b }')"
    printf '%2d jobs: %5sx real time, %sx the first count  (load before: %s)\n    %s\n' \
        "$jobs" "$best_speed" "$scaling" "$best_load" "$best_line"
done

rm -rf "$folder/out"

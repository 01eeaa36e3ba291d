#!/usr/bin/env bash
# Batch-rendering speed of murlane-render: a folder of 32 one-minute 48 kHz
# stereo files (synthetic speech, 32-bit float WAV) rendered in "Medium" with
# --out-dir at 1, 2, 4 and 8 jobs (or the job counts given as arguments).
# For each count it prints the renderer's own total line (audio seconds per
# wall-clock second), its scaling against the first count, audio seconds per
# processor second (what one core renders), and the machine's load average
# just before the run: on a busy machine the wall-clock figures mean little.
#
#   bash scripts/bench-render.sh --loudness
# instead times (processor time), in one run on one job, what the loudness costs: a plain
# render with nothing measured (-q), the plain render that measures loudness
# and loudness range in and out, with the true peaks (--report), --target
# (the input measured and levelled, two renders, the limiter and the true
# peak of what is written), the same with --no-prelevel, and --target
# --album, each as a ratio to the first and to the plain render; where ffmpeg
# is there, also its loudnorm filter to -16 LUFS and -1 dBTP in one pass and
# in two (measured, then linear), to WAV, for comparison.
#
#   bash scripts/bench-render.sh --archive [JOBS...]
# instead renders the folder as an archive shard is rendered
# (--files-from, --skip-done and a --report, which measures true peaks) at
# each job count, then runs the same command once more over the finished
# outputs: what a shard that is started again spends on each file it leaves.
#
#   MURLANE_BENCH_DIR   where the files go (default build/bench-render; a
#                       folder on tmpfs such as /dev/shm/x leaves the disk out)
#   MURLANE_BENCH_RUNS  runs per job count (or form), the fastest is reported
#                       (default 3)
#   MURLANE_BENCH_LOUDNESS_FILES  files of the --loudness run (default 4)
#   MURLANE_BENCH_SECONDS  the length of each file (default 60; 600 with one
#                       file is the 10-minute take)
#   MURLANE_BENCH_BASELINE  another murlane-render (e.g. an older build) timed
#                       in the --loudness run as well
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build

loudness=0
archive=0
if [ "${1:-}" = "--loudness" ]; then
    loudness=1
    shift
elif [ "${1:-}" = "--archive" ]; then
    archive=1
    shift
fi

if [ ! -f build/CMakeCache.txt ]; then
    bash scripts/configure.sh -DMURLANE_BUILD_TESTS=OFF
fi

cmake --build build -j"${MURLANE_JOBS:-$(nproc)}" --target murlane-render murlane-demo-voice

render="$PWD/build/tools/render/murlane-render"
demo_voice="$PWD/build/tools/render/murlane-demo-voice"
folder="${MURLANE_BENCH_DIR:-build/bench-render}"
runs="${MURLANE_BENCH_RUNS:-3}"
num_files=32
seconds="${MURLANE_BENCH_SECONDS:-60}"
inputs_folder="$folder/in"
[ "$seconds" = 60 ] || inputs_folder="$folder/in-${seconds}s"

mkdir -p "$inputs_folder"
if [ ! -f "$inputs_folder/voice-$num_files.wav" ]; then
    "$demo_voice" --seconds "$seconds" "$inputs_folder/voice-1.wav"
    for i in $(seq 2 "$num_files"); do
        cp "$inputs_folder/voice-1.wav" "$inputs_folder/voice-$i.wav"
    done
fi

now() { date +%s.%N; }

if [ "$loudness" -eq 1 ]; then
    count="${MURLANE_BENCH_LOUDNESS_FILES:-4}"
    inputs=()
    for i in $(seq "$count"); do inputs+=("$inputs_folder/voice-$i.wav"); done
    labels=("plain, nothing measured (-q)" "plain, loudness measured" "plain, true peaks too (--report)"
            "--target -16" "--target -16 --no-prelevel")
    options=("-q" "" "--report=$folder/report.jsonl" "--target=-16" "--target=-16 --no-prelevel")
    programs=("$render" "$render" "$render" "$render" "$render")
    if [ "$count" -gt 1 ]; then # an album of one file is refused
        labels+=("--target -16 --album")
        options+=("--target=-16 --album")
        programs+=("$render")
    fi
    if [ -n "${MURLANE_BENCH_BASELINE:-}" ]; then
        labels+=("baseline: another build, plain")
        options+=("")
        programs+=("$MURLANE_BENCH_BASELINE")
    fi
    echo "loudness: $count files of $seconds s, 48 kHz stereo, \"Medium\", 1 job, in $folder; best of $runs runs"
    echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
    # ffmpeg's loudnorm, file by file, to WAV: one pass (dynamic), and two
    # (the first measures, the second applies its figures, linear).
    loudnorm_once() {
        for input in "${inputs[@]}"; do
            ffmpeg -nostdin -hide_banner -loglevel error -y -i "$input" -af loudnorm=I=-16:TP=-1 -ar 48000 -c:a pcm_f32le "$folder/out/$(basename "$input")"
        done
    }
    loudnorm_twice() {
        for input in "${inputs[@]}"; do
            local measured
            measured="$(ffmpeg -nostdin -hide_banner -i "$input" -af loudnorm=I=-16:TP=-1:print_format=json -f null - 2>&1 |
                sed -n 's/.*"\(input_[a-z]*\|target_offset\)" : "\([-0-9.inf]*\)".*/\1=\2/p' | tr '\n' ' ')"
            local i tp lra thresh offset
            for pair in $measured; do
                case "$pair" in
                    input_i=*) i="${pair#*=}" ;; input_tp=*) tp="${pair#*=}" ;; input_lra=*) lra="${pair#*=}" ;;
                    input_thresh=*) thresh="${pair#*=}" ;; target_offset=*) offset="${pair#*=}" ;;
                esac
            done
            ffmpeg -nostdin -hide_banner -loglevel error -y -i "$input" \
                -af "loudnorm=I=-16:TP=-1:measured_I=$i:measured_TP=$tp:measured_LRA=$lra:measured_thresh=$thresh:offset=$offset:linear=true" \
                -ar 48000 -c:a pcm_f32le "$folder/out/$(basename "$input")"
        done
    }
    if command -v ffmpeg >/dev/null 2>&1; then
        labels+=("ffmpeg loudnorm, one pass" "ffmpeg loudnorm, two passes (linear)")
        options+=("" "")
        programs+=(loudnorm_once loudnorm_twice)
    fi

    # The forms take turns, run after run, so that the machine's other work
    # falls on all of them alike.
    times=()
    walls=()
    for _ in $(seq "$runs"); do
        for f in "${!labels[@]}"; do
            read -r -a extra <<<"${options[$f]}"
            rm -rf "$folder/out"
            mkdir -p "$folder/out"
            start="$(now)"
            # The processor time (user + system) of the run, children
            # included: the machine's other work changes it less than the
            # wall-clock time.
            if [ "${programs[$f]}" = loudnorm_once ] || [ "${programs[$f]}" = loudnorm_twice ]; then
                cpu="$( { TIMEFORMAT='%3U %3S'; time "${programs[$f]}"; } 2>&1 | awk 'END { printf "%.3f", $1 + $2 }')"
            else
                cpu="$( { TIMEFORMAT='%3U %3S'; time "${programs[$f]}" "${extra[@]}" -j 1 --out-dir "$folder/out" "${inputs[@]}" >/dev/null; } 2>&1 |
                    awk 'END { printf "%.3f", $1 + $2 }')"
            fi
            wall="$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }')"
            if [ -z "${times[$f]:-}" ] || awk -v a="$cpu" -v b="${times[$f]}" 'BEGIN { exit !(a < b) }'; then
                times[$f]="$cpu"
            fi
            if [ -z "${walls[$f]:-}" ] || awk -v a="$wall" -v b="${walls[$f]}" 'BEGIN { exit !(a < b) }'; then
                walls[$f]="$wall"
            fi
        done
    done
    echo "  processor seconds (user + system), best of $runs; the wall-clock best beside"
    for f in "${!labels[@]}"; do
        printf '  %-36s %6.2f s  x%s of -q  x%s of plain   (wall %6.2f s)\n' "${labels[$f]}" "${times[$f]}" \
            "$(awk -v a="${times[$f]}" -v b="${times[0]}" 'BEGIN { printf "%.2f", a / b }')" \
            "$(awk -v a="${times[$f]}" -v b="${times[1]}" 'BEGIN { printf "%.2f", a / b }')" "${walls[$f]}"
    done
    for f in "${!labels[@]}"; do
        case "${labels[$f]}" in
            "ffmpeg loudnorm, one pass") once="${times[$f]}" ;;
            "ffmpeg loudnorm, two passes (linear)") twice="${times[$f]}" ;;
        esac
    done
    if [ -n "${once:-}" ] && [ -n "${twice:-}" ]; then
        printf '  --target -16 to ffmpeg loudnorm: x%s of one pass, x%s of two passes\n' \
            "$(awk -v a="${times[3]}" -v b="$once" 'BEGIN { printf "%.2f", a / b }')" \
            "$(awk -v a="${times[3]}" -v b="$twice" 'BEGIN { printf "%.2f", a / b }')"
    fi
    echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
    rm -rf "$folder/out" "$folder/report.jsonl"
    exit 0
fi

job_counts=("$@")
if [ ${#job_counts[@]} -eq 0 ]; then
    job_counts=(1 2 4 8)
fi

# Renders the folder with the command given (-j appended) at each job
# count, best of $runs by the real-time factor: prints that factor, its
# scaling against the first count, and audio seconds per processor second
# (user + system: what one core renders, which other work on the machine
# changes less than the wall-clock time); for an archive also what running
# the command again over the finished outputs spends on each file.
time_job_counts() {
    local first_speed="" jobs
    for jobs in "${job_counts[@]}"; do
        local best_speed=0 best_line="" best_load="" best_core="" best_skip=""
        for _ in $(seq "$runs"); do
            rm -rf "$folder/out" "$folder/report.jsonl"
            local load cpu line speed skip="" start
            load="$(cut -d' ' -f1-3 /proc/loadavg)"
            cpu="$( { TIMEFORMAT='%3U %3S'; time "$@" -j "$jobs" >"$folder/line"; } 2>&1 | awk 'END { printf "%.3f", $1 + $2 }')"
            line="$(tail -n 1 "$folder/line")"
            if [ "$archive" -eq 1 ]; then
                start="$(now)"
                "$@" -j "$jobs" >/dev/null
                skip="$(awk -v a="$start" -v b="$(now)" -v n="$num_files" 'BEGIN { printf "%.2f", (b - a) * 1000 / n }')"
            fi
            speed="$(sed -n 's/.*(\([0-9.]*\)x real time).*/\1/p' <<<"$line")"
            if awk -v a="$speed" -v b="$best_speed" 'BEGIN { exit !(a > b) }'; then
                best_speed="$speed"
                best_line="$line"
                best_load="$load"
                best_skip="$skip"
                best_core="$(awk -v c="$cpu" -v n="$num_files" -v s="$seconds" 'BEGIN { printf "%.0f", n * s / c }')"
            fi
        done
        first_speed="${first_speed:-$best_speed}"
        local scaling
        scaling="$(awk -v a="$best_speed" -v b="$first_speed" 'BEGIN { printf "%.2f", a / b }')"
        printf '%2d jobs: %5sx real time, %sx the first count, %sx per processor second%s  (load before: %s)\n    %s\n' \
            "$jobs" "$best_speed" "$scaling" "$best_core" \
            "${best_skip:+; run again over the finished outputs: $best_skip ms a file}" "$best_load" "$best_line"
    done
    rm -rf "$folder/out" "$folder/report.jsonl" "$folder/line"
}

if [ "$archive" -eq 1 ]; then
    (cd "$inputs_folder" && ls voice-*.wav) >"$folder/list"
    echo "archive: $num_files files of $seconds s, 48 kHz stereo, \"Medium\", --files-from --skip-done --report, in $folder; $(nproc) cores; best of $runs runs"
    time_job_counts "$render" --files-from "$folder/list" --base "$inputs_folder" --out-dir "$folder/out" --skip-done \
        --report "$folder/report.jsonl"
    rm -f "$folder/list"
    exit 0
fi

echo "$num_files files of $seconds s, 48 kHz stereo, \"Medium\", in $folder; $(nproc) cores; best of $runs runs"
time_job_counts "$render" --mode Medium --out-dir "$folder/out" "$inputs_folder"/*.wav

#!/bin/bash
# One shard of an archive rendered with murlane-render, as one task of a
# Slurm job array: task K of the array renders shard K of N. Every task may
# be cancelled, pre-empted or killed with its node at any moment: submitting
# the same tasks again completes their shards (--skip-done) and adds to their
# reports. See docs/archive.md.
#
#   sbatch --array=0-$((N - 1)) --cpus-per-task=C render-shard.sbatch \
#       N LIST BASE OUTDIR REPORTDIR [murlane-render OPTION]...
#
#   N          the number of shards (also when only some tasks are submitted
#              again: a shard's inputs depend on N)
#   LIST       the archive's inputs, one a line, relative to BASE
#              (murlane-render --files-from; give --null for a NUL list)
#   BASE       the folder the names in LIST are in
#   OUTDIR     where the outputs go, at their paths below BASE
#   REPORTDIR  where each shard's report goes (shard-K.jsonl), for
#              murlane-render --merge-reports REPORTDIR/shard-*.jsonl
#
# All these folders must be the same on every node (a shared file system).
# The renderer is murlane-render on the PATH, or $MURLANE_RENDER. Its jobs
# follow --cpus-per-task. Exit status: the renderer's (1 when a file failed,
# 3 when a loudness target was missed; the report has the details).
#SBATCH --job-name=murlane-render
#SBATCH --open-mode=append
#SBATCH --requeue
set -euo pipefail

if [ $# -lt 5 ]; then
    echo "usage: sbatch --array=0-\$((N - 1)) $0 N LIST BASE OUTDIR REPORTDIR [OPTION]..." >&2
    exit 2
fi

shards=$1 list=$2 base=$3 out=$4 reports=$5
shift 5
task=${SLURM_ARRAY_TASK_ID:?"not a task of a job array: submit with sbatch --array=0-$((shards - 1))"}

if ! [[ $shards =~ ^[0-9]+$ ]] || [ "$task" -ge "$shards" ]; then
    echo "error: task $task is no shard of $shards (the array runs from 0 to N - 1)" >&2
    exit 2
fi

mkdir -p -- "$reports"
exec "${MURLANE_RENDER:-murlane-render}" --files-from "$list" --base "$base" --out-dir "$out" \
    --shard "$task/$shards" --skip-done --report "$reports/shard-$task.jsonl" "$@"

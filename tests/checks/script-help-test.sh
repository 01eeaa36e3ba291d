#!/usr/bin/env bash
# script-help-test.sh SCRIPT...
# A script run with --help to learn its options prints them and changes
# nothing: each named script of scripts/ is run, with --help, from a copy of
# the scripts beside a docs/ and a build/ that hold a file each, and must exit
# 0, print its usage, and leave every file of the copy as it was (no build,
# no picture drawn over a tracked one). An unknown argument exits 2, also
# changing nothing.
set -euo pipefail
cd "$(dirname "$0")/../.."
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

cp -r scripts "$work/scripts"
mkdir -p "$work/docs" "$work/build"
echo "picture" >"$work/docs/loudness-demo.png"
echo "cache" >"$work/build/CMakeCache.txt"
listing() { (cd "$work" && find . -type f -exec md5sum {} + | sort); }
before="$(listing)"

for script in "$@"; do
    for argument in --help --no-such-option; do
        expected=$([ "$argument" = --help ] && echo 0 || echo 2)
        status=0
        output="$(PATH="/usr/bin:/bin" bash "$work/scripts/$script" "$argument" 2>&1 </dev/null)" || status=$?
        if [ "$status" -ne "$expected" ]; then
            echo "$script $argument: exit status $status, expected $expected: $output" >&2
            failed=1
        fi
        if [ "$argument" = --help ] && ! grep -qF "scripts/$script" <<<"$output"; then
            echo "$script --help: no usage in: $output" >&2
            failed=1
        fi
        if [ "$(listing)" != "$before" ]; then
            echo "$script $argument changed files:" >&2
            diff <(echo "$before") <(listing) >&2 || true
            failed=1
            before="$(listing)"
        fi
    done
done

[ "$failed" -eq 0 ] && echo "$*: --help prints the usage and changes nothing"
exit "$failed"

#!/usr/bin/env bash
# check-portable-zip.sh <cmake> <zip> <VST3 bundle> <VST2 binary>
# The portable .zip holds one folder named after the release, and in it the
# VST3 bundle and the VST2 file, equal to the built ones, and a read-me with
# Windows line ends; nothing else.
set -euo pipefail

cmake="$1"
zip="$2"
bundle="$3"
vst2="$4"

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && "$cmake" -E tar xf "$zip")

release="$(basename "$zip" " Windows portable.zip")"
expected="$(
    echo "$release/Read Me.txt"
    echo "$release/Tavrik Murlane.dll"
    (cd "$(dirname "$bundle")" && find "$(basename "$bundle")" -type f | sed "s|^|$release/|")
)"
actual="$(cd "$unpacked" && find . -type f | sed 's|^\./||')"
failed=0

if [ "$(LC_ALL=C sort <<<"$actual")" = "$(LC_ALL=C sort <<<"$expected")" ]; then
    echo "ok: the zip holds exactly the read-me and the two plug-ins in \"$release\""
else
    echo "FAIL: the zip holds"
    echo "$actual"
    echo "expected"
    echo "$expected"
    failed=1
fi

while read -r file; do
    case "$file" in
        *.dll) built="$vst2" ;;
        *.vst3/*) built="$(dirname "$bundle")/${file#"$release"/}" ;;
        *) continue ;;
    esac
    if cmp -s "$built" "$unpacked/$file"; then
        echo "ok: $file is the built file"
    else
        echo "FAIL: $file differs from $built"
        failed=1
    fi
done <<<"$expected"

readme="$unpacked/$release/Read Me.txt"
if [ -f "$readme" ] && [ "$(grep -c $'\r$' "$readme")" -eq "$(wc -l <"$readme")" ]; then
    echo "ok: the read-me has Windows line ends"
else
    echo "FAIL: the read-me is missing or has lines without a Windows line end"
    failed=1
fi

exit "$failed"

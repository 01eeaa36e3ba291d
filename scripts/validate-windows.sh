#!/usr/bin/env bash
# Runs the Windows builds of the plug-in validators from the shared tools
# folder under Wine on the Windows build's plug-ins, with the verdicts of
# scripts/validate.sh: pluginval at strictness level 10 (window tests
# included, so it needs an X display) on the VST3 and the VST2, and the VST3
# SDK's validator in extensive mode on the VST3, whose one accepted failure is
# that the single program has no name (scripts/vst3-validator-verdict.sh).
#
#   scripts/validate-windows.sh <Windows build folder> <report folder> [Wine prefix]
#
# The Wine prefix defaults to the Linux test tree's (build/wine-prefix) and is
# made when missing. Each validator's full report goes to the report folder.
# The tools are looked for in $MURLANE_SHARED_DIR/tools/windows, by default in
# ../shared/tools/windows beside the repository. Without them, without a
# Windows build or without Wine the script says so in one line and succeeds.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

usage="usage: scripts/validate-windows.sh <Windows build folder> <report folder> [Wine prefix]"
build="${1:?$usage}"
reports="${2:?$usage}"
prefix="${3:-build/wine-prefix}"

tools="${MURLANE_SHARED_DIR:-$root/../shared}/tools/windows"
pluginval="$tools/pluginval.exe"
vst3validator="$tools/vst3-validator.exe"
vst3="$build/plugins/VST3/Tavrik Murlane.vst3"
vst2="$build/plugins/VST/Tavrik Murlane.dll"

if [ ! -f "$pluginval" ] || [ ! -f "$vst3validator" ]; then
    echo "== Windows validators skipped: no pluginval.exe and vst3-validator.exe in $tools (MURLANE_SHARED_DIR sets where to look)"
    exit 0
fi
if [ ! -e "$vst3" ] || [ ! -e "$vst2" ]; then
    echo "== Windows validators skipped: no Windows plug-ins in $build (bash scripts/windows-build.sh makes them)"
    exit 0
fi
if ! command -v wine >/dev/null 2>&1 || ! command -v wineserver >/dev/null 2>&1; then
    echo "== Windows validators skipped: Wine is not installed (scripts/install-deps.sh installs it)"
    exit 0
fi
if [ -z "${DISPLAY:-}" ]; then
    echo "error: pluginval's window tests need an X display (scripts/test.sh provides one)" >&2
    exit 1
fi

# Wine as the Windows tests run it, writing nothing outside the prefix.
mkdir -p "$prefix"
export WINEPREFIX
WINEPREFIX="$(cd "$prefix" && pwd)"
export WINEARCH=win64 WINEDEBUG=-all MESA_SHADER_CACHE_DISABLE=true
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="

rm -rf "$reports"
mkdir -p "$reports"

echo "== Validating the Windows plug-ins in $build under Wine (reports in $reports)"
start=$SECONDS
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1
fi

# Reports without Windows line ends, for the verdicts.
run() { # run <report> <program> <argument>...
    local report="$1"
    shift
    local status=0
    wine "$@" 2>&1 | tr -d '\r' >"$report" || status=$?
    return "$status"
}

vst3_report="$reports/vst3-validator.txt"
vst3_status=0
vst3_start=$SECONDS
run "$vst3_report" "$vst3validator" -e "$vst3" || vst3_status=$?
vst3_time=$((SECONDS - vst3_start))

# pluginval spends most of its time waiting (windows, timers), so the two
# plug-ins are validated side by side, as on Linux.
formats=(VST3 VST2)
plugins=("$vst3" "$vst2")
pids=()
pluginval_start=$SECONDS
for i in "${!plugins[@]}"; do
    run "$reports/pluginval-${formats[$i]}.txt" "$pluginval" --strictness-level 10 --validate "${plugins[$i]}" &
    pids+=($!)
done

failed=0
for i in "${!plugins[@]}"; do
    report="$reports/pluginval-${formats[$i]}.txt"
    status=0
    wait "${pids[$i]}" || status=$?
    if [ "$status" -eq 0 ] && grep -qx "SUCCESS" "$report"; then
        echo "pluginval, strictness 10, Windows ${formats[$i]}: passed ($(grep -m1 '^Random seed' "$report" || true); $((SECONDS - pluginval_start)) s)"
    else
        echo "pluginval, strictness 10, Windows ${formats[$i]}: FAILED (exit $status); the end of $report:"
        tail -n 30 "$report"
        failed=1
    fi
done

if verdict="$(bash scripts/vst3-validator-verdict.sh "$vst3_report" "$vst3_status")"; then
    echo "VST3 validator, extensive, Windows: $verdict; $vst3_time s"
else
    echo "VST3 validator, extensive, Windows: FAILED: $verdict (report: $vst3_report)"
    failed=1
fi

# Nothing of Wine left running.
wineserver -w
echo "== Windows validators done in $((SECONDS - start)) s; reports in $reports"
exit "$failed"

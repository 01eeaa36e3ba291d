#!/usr/bin/env bash
# Runs the plug-in validators from the shared tools folder on a build's
# plug-ins: pluginval at strictness level 10 (window tests included, so it
# needs an X display) on every plug-in, and the VST3 SDK's validator in
# extensive mode on the VST3. Any failure fails the script, except the VST3
# validator's complaint that the single program has no name: the plug-in has
# one unnamed program on purpose (scripts/vst3-validator-verdict.sh accepts
# that one failure by its text and nothing else).
#
#   scripts/validate.sh <build folder> <report folder> [plug-in...]
#
# Without plug-ins it validates the build's VST3 and VST2, and its LV2 when
# there is one. Each validator's full report goes to the report folder.
# The tools are looked for in $MURLANE_SHARED_DIR/tools, by default in
# ../shared/tools beside the repository; without them the script says so in
# one line and succeeds.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

build="${1:?usage: scripts/validate.sh <build folder> <report folder> [plug-in...]}"
reports="${2:?usage: scripts/validate.sh <build folder> <report folder> [plug-in...]}"
shift 2

tools="${MURLANE_SHARED_DIR:-$root/../shared}/tools"
pluginval="$tools/pluginval"
vst3validator="$tools/vst3-validator"

if [ ! -x "$pluginval" ] || [ ! -x "$vst3validator" ]; then
    echo "== Validators skipped: no pluginval and vst3-validator in $tools (MURLANE_SHARED_DIR sets where to look)"
    exit 0
fi

plugins=("$@")
if [ ${#plugins[@]} -eq 0 ]; then
    plugins=(
        "$build/plugins/VST3/Tavrik Murlane.vst3"
        "$build/plugins/VST/Tavrik Murlane.so"
    )
    # Formats that only some builds have: validated when they were built.
    for optional in "$build/plugins/LV2/Tavrik Murlane.lv2"; do
        if [ -e "$optional" ]; then
            plugins+=("$optional")
        fi
    done
fi

if [ -z "${DISPLAY:-}" ]; then
    echo "error: pluginval's window tests need an X display (scripts/test.sh provides one)" >&2
    exit 1
fi

for plugin in "${plugins[@]}"; do
    if [ ! -e "$plugin" ]; then
        echo "error: no plug-in at $plugin" >&2
        exit 1
    fi
done

rm -rf "$reports"
mkdir -p "$reports"

# What a report is called: the plug-in's format, from its file name.
format_of() {
    case "$1" in
        *.vst3) echo VST3 ;;
        *.lv2) echo LV2 ;;
        *) echo VST2 ;;
    esac
}

echo "== Validating the plug-ins in $build (reports in $reports)"
start=$SECONDS

# pluginval spends most of its time waiting (windows, timers), so the
# plug-ins are validated side by side.
pids=()
for plugin in "${plugins[@]}"; do
    report="$reports/pluginval-$(format_of "$plugin").txt"
    "$pluginval" --strictness-level 10 --validate "$plugin" >"$report" 2>&1 &
    pids+=($!)
done

vst3_report="$reports/vst3-validator.txt"
vst3_status=0
for plugin in "${plugins[@]}"; do
    if [ "$(format_of "$plugin")" = VST3 ]; then
        "$vst3validator" -e "$plugin" >"$vst3_report" 2>&1 || vst3_status=$?
    fi
done

failed=0
for i in "${!plugins[@]}"; do
    report="$reports/pluginval-$(format_of "${plugins[$i]}").txt"
    status=0
    wait "${pids[$i]}" || status=$?
    if [ "$status" -eq 0 ] && grep -qx "SUCCESS" "$report"; then
        echo "pluginval, strictness 10, $(format_of "${plugins[$i]}"): passed ($(grep -m1 '^Random seed' "$report" || true))"
    else
        echo "pluginval, strictness 10, $(format_of "${plugins[$i]}"): FAILED (exit $status); the end of $report:"
        tail -n 30 "$report"
        failed=1
    fi
done

if [ -f "$vst3_report" ]; then
    if verdict="$(bash scripts/vst3-validator-verdict.sh "$vst3_report" "$vst3_status")"; then
        echo "VST3 validator, extensive: $verdict"
    else
        echo "VST3 validator, extensive: FAILED: $verdict (report: $vst3_report)"
        failed=1
    fi
fi

echo "== Validators done in $((SECONDS - start)) s; reports in $reports"
exit "$failed"

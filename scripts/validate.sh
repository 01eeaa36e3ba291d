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
# Every validator runs on an X server of its own (Xvfb), started here; the
# caller's display is not used.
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

if ! command -v Xvfb >/dev/null 2>&1; then
    echo "error: the validators need Xvfb (Debian package xvfb; scripts/install-deps.sh installs it)" >&2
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
# plug-ins are validated side by side, but never on a shared display. Every
# instance of a JUCE plug-in watches its display's root window for windows
# coming and going, and the VST3 host inside pluginval (JUCE's) frees its run
# loop while deleting a plug-in instance even when a callback for the
# plug-in's X connection is already queued behind the deletion: when another
# validator's windows or plug-in instances come or go at that moment, pluginval
# dies with SIGSEGV (mostly in its first tests, which open and delete the
# plug-in while the others do the same). On a display of its own nothing else
# makes windows, so nothing wakes a plug-in's connection at random.
scratch="$(mktemp -d)"
servers=()
stop_servers() {
    if [ ${#servers[@]} -gt 0 ]; then
        kill "${servers[@]}" 2>/dev/null || true
        wait "${servers[@]}" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap stop_servers EXIT

# Starts an X server for one validator ($1 names it) and sets $display to it.
# The server picks a free display number itself (-displayfd), so servers
# started together never race for one.
start_display() {
    local number="$scratch/display-$1" log="$scratch/xvfb-$1.log"
    : >"$number"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number" >"$log" 2>&1 &
    servers+=($!)
    local waited
    for ((waited = 0; waited < 300; waited++)); do
        if grep -qx '[0-9][0-9]*' "$number"; then
            display=":$(cat "$number")"
            return 0
        fi
        if ! kill -0 "${servers[-1]}" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
    echo "error: no X server for the $1 validator:" >&2
    cat "$log" >&2
    exit 1
}

pids=()
for plugin in "${plugins[@]}"; do
    format="$(format_of "$plugin")"
    start_display "pluginval-$format"
    DISPLAY="$display" "$pluginval" --strictness-level 10 --validate "$plugin" >"$reports/pluginval-$format.txt" 2>&1 &
    pids+=($!)
done

vst3_report="$reports/vst3-validator.txt"
vst3_status=0
for plugin in "${plugins[@]}"; do
    if [ "$(format_of "$plugin")" = VST3 ]; then
        start_display vst3-validator
        DISPLAY="$display" "$vst3validator" -e "$plugin" >"$vst3_report" 2>&1 || vst3_status=$?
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

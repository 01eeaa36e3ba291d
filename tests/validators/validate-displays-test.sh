#!/usr/bin/env bash
# scripts/validate.sh with stand-in validators (a tools folder of scripts that
# note the display they were given): every validator gets an X server of its
# own, never the caller's, the servers are gone afterwards, and a validator
# that crashes fails the step.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
validate="$here/../../scripts/validate.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is not installed (scripts/install-deps.sh installs it)"
    exit 1
fi

mkdir -p "$scratch/shared/tools" "$scratch/plugins/x.vst3"
touch "$scratch/plugins/x.so" "$scratch/plugins/x.lv2"
plugins=("$scratch/plugins/x.vst3" "$scratch/plugins/x.so" "$scratch/plugins/x.lv2")

# Each stand-in notes its display, then passes, or crashes where
# STAND_IN_CRASH says.
for tool in pluginval vst3-validator; do
    cat >"$scratch/shared/tools/$tool" <<EOF
#!/usr/bin/env bash
plugin="\${@: -1}"
echo "\$DISPLAY" >"$scratch/seen-$tool-\$(basename "\$plugin")"
case "$tool:\$plugin:\${STAND_IN_CRASH:-}" in
    pluginval:*.so:yes) kill -SEGV \$\$ ;;
    pluginval:*) echo SUCCESS ;;
    *) echo "Result: 537 tests passed, 0 tests failed" ;;
esac
EOF
    chmod +x "$scratch/shared/tools/$tool"
done

failures=0
check() {
    if eval "$2"; then
        echo "ok:   $1"
    else
        echo "FAIL: $1"
        failures=$((failures + 1))
    fi
}

# name | crash the VST2's pluginval | expected exit status
cases=(
    "every validator passes||0"
    "pluginval crashes on the VST2|yes|1"
)

for c in "${cases[@]}"; do
    IFS='|' read -r name crash expected <<<"$c"
    rm -f "$scratch"/seen-*
    output="$(DISPLAY=:4242 STAND_IN_CRASH="$crash" MURLANE_SHARED_DIR="$scratch/shared" \
        bash "$validate" build "$scratch/reports" "${plugins[@]}" 2>&1)"
    status=$?
    displays="$(cat "$scratch"/seen-* 2>/dev/null | sort)"

    check "$name: exit status $expected" '[ "$status" -eq "$expected" ]'
    check "$name: four validators, four displays" \
        '[ "$(wc -l <<<"$displays")" -eq 4 ] && [ -z "$(uniq -d <<<"$displays")" ]'
    check "$name: never the caller's display, never none" \
        '! grep -qx -e ":4242" -e "" <<<"$displays"'
    # A server that has stopped has taken its socket with it.
    check "$name: every server stopped" \
        '! ls $(sed "s|^:|/tmp/.X11-unix/X|" <<<"$displays") 2>/dev/null | grep -q .'
    if [ -n "$crash" ]; then
        check "$name: the crash is reported" 'grep -q "VST2: FAILED (exit 139)" <<<"$output"'
    fi
done

if [ "$failures" -gt 0 ]; then
    echo "--- last output of scripts/validate.sh:"
    echo "$output"
fi
exit $((failures > 0))

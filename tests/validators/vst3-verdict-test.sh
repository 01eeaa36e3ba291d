#!/usr/bin/env bash
# The VST3 validator's verdict (scripts/vst3-validator-verdict.sh) on a report
# recorded from this plug-in's VST3 (vst3-validator-report.txt: the validator's
# extensive run with the middle cut out) and on edits of it: it accepts the
# one failure the plug-in has on purpose, and only that one.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
verdict="$here/../../scripts/vst3-validator-verdict.sh"
recorded="$here/vst3-validator-report.txt"
scratch="$(mktemp)"
trap 'rm -f "$scratch"' EXIT

# A second failure, in the test after the accepted one (sed's "a" takes the
# rest of the script as its text, so it comes last).
extra_failure='/^Info:  ===Terminate\/Initialize/a ERROR: Terminate failed!!!\n[XXXXXXX Failed]'

# name | sed edits of the recorded report | exit status | expected verdict
cases=(
    "as recorded||255|accept"
    "every test passed|/has no name/d; s/^\[XXXXXXX Failed\]/[Succeeded]/; s/536 tests passed, 1 tests failed/537 tests passed, 0 tests failed/|0|accept"
    "a second failure|s/536 tests passed, 1 tests failed/535 tests passed, 2 tests failed/; $extra_failure|255|reject"
    "a second failure, result line as before|$extra_failure|255|reject"
    "a second error in the accepted test|/has no name/a ERROR: Programlist 000: has no programs!!!|255|reject"
    "the accepted test failing for another reason|s/Program 000: has no name/Program 000: has no id/|255|reject"
    "the accepted error in another test|s/^\[Scan Programs\]/[Scan Units Again]/|255|reject"
    "stopped before the result line|/^Result:/d|255|reject"
    "every test passed, but a failing exit status|/has no name/d; s/^\[XXXXXXX Failed\]/[Succeeded]/; s/536 tests passed, 1 tests failed/537 tests passed, 0 tests failed/|1|reject"
)

failures=0
for c in "${cases[@]}"; do
    IFS='|' read -r name edits status expected <<<"$c"
    sed -e "$edits" "$recorded" >"$scratch"

    if line="$(bash "$verdict" "$scratch" "$status")"; then got=accept; else got=reject; fi

    if [ "$got" = "$expected" ]; then
        echo "ok:   $name: $got ($line)"
    else
        echo "FAIL: $name: expected $expected, got $got ($line)"
        failures=$((failures + 1))
    fi
done

exit $((failures > 0))

#!/usr/bin/env bash
# Reads a report of the VST3 SDK's validator and its exit status, and decides:
# passed when every test passed, or when the only failure is the one this
# plug-in has on purpose: its single program has no name, so the "Scan
# Programs" test fails with exactly
#     ERROR: Programlist 000->Program 000: has no name!!!
# Anything else fails: another failure, a second one, the same test failing
# for another reason, or a report without its closing result line.
#
#   scripts/vst3-validator-verdict.sh <report> <exit status>
#
# Prints one line (the verdict) and exits 0 when accepted, 1 when not.
set -euo pipefail

report="${1:?usage: scripts/vst3-validator-verdict.sh <report> <exit status>}"
status="${2:?usage: scripts/vst3-validator-verdict.sh <report> <exit status>}"

accepted_test="[Scan Programs]"
accepted_error="ERROR: Programlist 000->Program 000: has no name!!!"
failure_marker="[XXXXXXX Failed]"

result="$(grep -E '^Result: [0-9]+ tests passed, [0-9]+ tests failed$' "$report" | tail -n 1 || true)"
if [ -z "$result" ]; then
    echo "no result line: the validator stopped early (exit status $status)"
    exit 1
fi

passed="$(sed -E 's/^Result: ([0-9]+) tests passed.*/\1/' <<<"$result")"
failed="$(sed -E 's/.* ([0-9]+) tests failed$/\1/' <<<"$result")"
markers="$(grep -cF -- "$failure_marker" "$report" || true)"
errors="$(grep -c 'ERROR' "$report" || true)"

# The test each error belongs to: the last "[Test name]" line before it.
failures="$(awk -v marker="$failure_marker" '
    /^\[.*\]$/ && $0 != "[Succeeded]" && $0 != marker { test = $0 }
    /ERROR/ { printf "%s%s %s", sep, test, $0; sep = "; " }' "$report")"

if [ "$failed" -eq 0 ] && [ "$markers" -eq 0 ] && [ "$errors" -eq 0 ] && [ "$status" -eq 0 ]; then
    echo "passed ($passed tests)"
    exit 0
fi

if [ "$failed" -eq 1 ] && [ "$markers" -eq 1 ] && [ "$errors" -eq 1 ] \
    && [ "$failures" = "$accepted_test $accepted_error" ]; then
    echo "passed ($passed tests; the one accepted failure: $accepted_test $accepted_error)"
    exit 0
fi

echo "$failed failed, exit status $status; errors: ${failures:-none}"
exit 1

#!/usr/bin/env bash
# check-no-window-code.sh <nm> <program>...
# The command-line programs link no window code: none of them defines a symbol
# of the editor, its control or its look and feel (they link the processor's
# editor callbacks without the window, plugin/NoEditorCallbacks.cpp). Prints
# each program's count; fails naming the programs that have any.
set -euo pipefail
nm="$1"
shift
failed=0

for program in "$@"; do
    count="$("$nm" --defined-only "$program" | grep -cE 'MurlaneAudioProcessorEditor|ParameterSlider|TavrikLookAndFeel' || true)"
    echo "$count window symbols: $program"
    if [ "$count" != 0 ]; then
        failed=1
    fi
done

if [ "$failed" != 0 ]; then
    echo "FAIL: window code is linked into a command-line program (does its target set MURLANE_NO_EDITOR?)"
fi
exit "$failed"

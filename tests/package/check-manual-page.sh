#!/usr/bin/env bash
# check-manual-page.sh PAGE.1.gz PROGRAM VERSION
# Checks a manual page made by help2man against the program's --help: the
# sections a manual page has, in their order; as many forms of the command
# line in SYNOPSIS as the help's usage has; every long option the help names
# described under OPTIONS, each in one entry (a description whose lines the
# help indents unevenly falls apart into paragraphs); each example of the
# help ("  $ command") on a line of its own under EXAMPLES; the version in
# the page's header.
set -euo pipefail
page="$1"
program="$2"
version="$3"
name="$(basename "$program")"
failed=0
fail() {
    echo "$page: $*" >&2
    failed=1
}

# The page with roff's escaped hyphens as plain ones.
text="$(gzip -dc "$page" | sed 's/\\-/-/g')"
section() { # the lines of section $1
    awk -v want="$1" '/^\.SH / { s = $0; sub (/^\.SH +"?/, "", s); sub (/"$/, "", s); inside = (s == want); next } inside' <<<"$text"
}

sections="$(sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' <<<"$text")"
expected=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES)
order="$(grep -nxF "$(printf '%s\n' "${expected[@]}")" <<<"$sections" | cut -d: -f2 | paste -sd, -)"
if [ "$order" != "$(printf '%s\n' "${expected[@]}" | paste -sd, -)" ]; then
    fail "sections $(paste -sd, - <<<"$sections"); expected ${expected[*]} in this order"
fi

help="$("$program" --help)"
help_forms="$(awk -v name="$name" '
    NR == 1 && /^Usage:/ { n = 1; next }
    n && ($0 ~ "^[ \t]+" name "([ \t]|$)" || /^[ \t]+or:/) { ++n; next }
    { exit }
    END { print n + 0 }' <<<"$help")"
synopsis_forms="$(section SYNOPSIS | grep -c "^\.B $name\$" || true)"
if [ "$help_forms" -eq 0 ] || [ "$synopsis_forms" -ne "$help_forms" ]; then
    fail "SYNOPSIS holds $synopsis_forms forms of the command line, --help shows $help_forms"
fi

options="$(section OPTIONS)"
for option in $(grep -oE -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u); do
    if ! grep -qE -- "(^|[^a-z-])$option([^a-z0-9-]|$)" <<<"$options"; then
        fail "OPTIONS does not describe $option, which --help names"
    fi
done

broken="$(grep -cE '^\.(IP|PP)' <<<"$options" || true)"
if [ "$broken" -ne 0 ]; then
    fail "OPTIONS has $broken paragraph(s) outside an option's entry: $(grep -B2 -E '^\.(IP|PP)' <<<"$options" | paste -sd' ' -)"
fi

examples="$(section EXAMPLES)"
while IFS= read -r example; do
    if ! grep -qxF "\\f(CW\$ $example\\fR" <<<"$examples"; then
        fail "EXAMPLES does not show the example '$example' of --help on a line of its own"
    fi
done < <(sed -n 's/^ *\$ //p' <<<"$help")

if ! grep -q "^\.TH .*\"$name $version\"" <<<"$text"; then
    fail "the header does not name $name $version: $(grep '^\.TH' <<<"$text")"
fi

if [ "$failed" -eq 0 ]; then
    echo "$page: sections, synopsis, options, examples and version as --help and the build say"
fi
exit "$failed"

#!/usr/bin/env bash
# Checks what the first command promises, against the one list of it,
# scripts/deliverables.list:
#
#   scripts/check-deliverables.sh --built    every listed path exists (a file
#                                            that is not empty; a folder that
#                                            holds what the list names); prints
#                                            them, or names each one missing
#   scripts/check-deliverables.sh --readme   the README's table of build/
#                                            paths names exactly the listed ones
#   scripts/check-deliverables.sh            both
#   scripts/check-deliverables.sh --readme-paths [FILE]
#                                            prints the build/ paths the table
#                                            in FILE (default README.md) names
#
# The README's table: a markdown table whose header row is "| What | Where |"
# and whose Where cells hold paths under build/ in backticks. Text in
# parentheses is left out (for example "(binary in `Contents/...`)"); a
# backticked name without a slash after a path stands for that name in the
# path's folder ("`build/demo/a.wav`, `b.wav`"). "| What | Where |" tables
# naming no build/ path (other build trees) are not this table.
set -euo pipefail
readme_file="${2:-}"
if [ -n "$readme_file" ]; then
    readme_file="$(cd "$(dirname "$readme_file")" && pwd)/$(basename "$readme_file")"
fi
cd "$(dirname "$0")/.."
root="$(pwd)"
list=scripts/deliverables.list

# The list's lines as "path<TAB>what<TAB>contents", without comments.
deliverables() {
    awk -F '|' '
        /^[ \t]*(#|$)/ { next }
        {
            for (i = 1; i <= 3; ++i) { gsub (/^[ \t]+|[ \t]+$/, "", $i) }
            print $1 "\t" $2 "\t" $3
        }' "$list"
}

readme_paths() {
    awk '
        /^\|[ \t]*What[ \t]*\|[ \t]*Where[ \t]*\|/ { table = 1; next }
        table && /^\|/ {
            if ($0 ~ /^[|: \t-]+$/) next
            split ($0, cells, "|")
            where = cells[3]
            while (match (where, /\([^()]*\)/))
                where = substr (where, 1, RSTART - 1) substr (where, RSTART + RLENGTH)
            folder = ""
            while (match (where, /`[^`]*`/)) {
                span = substr (where, RSTART + 1, RLENGTH - 2)
                where = substr (where, RSTART + RLENGTH)
                if (span ~ /^build\//) {
                    print span
                    folder = span
                    sub (/\/[^\/]*$/, "", folder)
                } else if (span !~ /\// && folder != "") {
                    print folder "/" span
                }
            }
            next
        }
        { table = 0 }' "$1"
}

check_built() {
    local missing=0 path what contents item
    local report=()
    while IFS=$'\t' read -r path what contents; do
        if [ -d "$path" ]; then
            if [ -n "$contents" ]; then
                while read -r item; do
                    if [ ! -s "$path/$item" ]; then
                        echo "error: the first command did not make $root/$path/$item" >&2
                        missing=1
                    fi
                done < <(printf '%s\n' "$contents" | sed 's/, */\n/g')
            elif [ -z "$(ls -A "$path")" ]; then
                echo "error: the first command left $root/$path empty" >&2
                missing=1
            fi
        elif [ ! -s "$path" ]; then
            echo "error: the first command did not make $root/$path" >&2
            missing=1
        fi
        report+=("$(printf '  %-16s %s' "$what" "$root/$path")")
    done < <(deliverables)
    if [ "$missing" -ne 0 ]; then
        return 1
    fi
    printf '%s\n' "${report[@]}"
}

check_readme() {
    local listed promised
    listed="$(deliverables | cut -f1 | sort -u)"
    promised="$(readme_paths README.md | sort -u)"
    if [ -z "$promised" ]; then
        echo "error: README.md has no \"| What | Where |\" table of build/ paths" >&2
        return 1
    fi
    if [ "$listed" != "$promised" ]; then
        echo "error: README.md's \"| What | Where |\" table and $list disagree:" >&2
        diff <(echo "$promised") <(echo "$listed") | sed -n 's/^< /  only in README.md: /p; s/^> /  only in the list:  /p' >&2
        return 1
    fi
    echo "README.md's \"| What | Where |\" table names the $(echo "$listed" | wc -l) paths of $list."
}

case "${1:-}" in
    --built) check_built ;;
    --readme) check_readme ;;
    --readme-paths) readme_paths "${readme_file:-README.md}" ;;
    "")
        status=0
        check_readme || status=1
        check_built >/dev/null || status=1
        exit "$status" ;;
    *)
        echo "usage: scripts/check-deliverables.sh [--built | --readme | --readme-paths [FILE]]" >&2
        exit 2 ;;
esac

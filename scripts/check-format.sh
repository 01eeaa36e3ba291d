#!/usr/bin/env bash
# Fails, naming the files and lines, when a C++ source of the project is not
# formatted as .clang-format says (clang-format 14). The project's sources are
# the .cpp and .h files git knows or would add (tracked, or new and not
# ignored: no build tree), without compat/, which keeps the layout of the
# interfaces it stands in for. Without git: the same folders searched.
#
#   scripts/check-format.sh [clang-format program]
#
# To format a file: clang-format-14 -i FILE
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format="${1:-$(command -v clang-format-14 || command -v clang-format || true)}"
if [ -z "$clang_format" ]; then
    echo "error: clang-format 14 is not installed (scripts/install-deps.sh tests installs it)" >&2
    exit 1
fi
if ! "$clang_format" --version | grep -q 'version 14\.'; then
    echo "error: $clang_format is not clang-format 14: $("$clang_format" --version)" >&2
    exit 1
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' ':!:compat/**')
else
    mapfile -d '' files < <(find framework plugin editor tools tests fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
fi
# Files deleted in the work tree but still in git's index are no sources.
existing=()
for f in "${files[@]}"; do
    if [ -f "$f" ]; then
        existing+=("$f")
    fi
done

if ! "$clang_format" --dry-run --Werror "${existing[@]}"; then
    echo "error: the files above are not formatted as .clang-format says (clang-format-14 -i FILE formats one)" >&2
    exit 1
fi
echo "${#existing[@]} C++ files formatted as .clang-format says."

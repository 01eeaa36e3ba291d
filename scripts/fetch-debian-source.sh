#!/usr/bin/env bash
# fetch-debian-source.sh <source package> <folder>
# Unpacks Debian's source package, with Debian's patches applied, into
# <folder>/<source package> with `apt-get source` (needs the deb-src entries
# that scripts/enable-deb-src.sh adds). A package already unpacked there is
# kept, so a build tree fetches each package once. The newest version the
# mirror really serves is taken: an index may list a version whose files are
# not (yet) on the mirror, so older listed versions are tried in turn.
set -euo pipefail

package="$1"
folder="$2"
target="$folder/$package"
marker="$target/.debian-source-version"

if [ -f "$marker" ]; then
    exit 0
fi

versions="$(apt-cache showsrc --only-source "$package" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -u)"
if [ -z "$versions" ]; then
    echo "error: no Debian source package '$package' is known to APT: the deb-src entries are missing" >&2
    echo "       (bash scripts/enable-deb-src.sh enables them and updates the lists)" >&2
    exit 1
fi

# Newest first, in Debian's version order.
ordered=()
for v in $versions; do
    i=${#ordered[@]}
    ordered+=("$v")
    while [ "$i" -gt 0 ] && dpkg --compare-versions "${ordered[$((i - 1))]}" lt "$v"; do
        ordered[$i]="${ordered[$((i - 1))]}"
        i=$((i - 1))
    done
    ordered[$i]="$v"
done

mkdir -p "$folder"
work="$(mktemp -d "$folder/.fetch-$package.XXXXXX")"
trap 'rm -rf "$work"' EXIT

for v in "${ordered[@]}"; do
    rm -rf "${work:?}"/*
    if (cd "$work" && apt-get source -q=2 --only-source "$package=$v" >apt-get.log 2>&1); then
        unpacked="$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
        if [ -n "$unpacked" ]; then
            rm -rf "$target"
            mv "$unpacked" "$target"
            echo "$v" >"$marker"
            echo "Unpacked Debian source $package $v into $target"
            exit 0
        fi
    fi
    echo "note: Debian source $package $v could not be fetched; trying an older version" >&2
done

echo "error: no version of Debian source package '$package' could be fetched" >&2
cat "$work/apt-get.log" >&2 || true
exit 1

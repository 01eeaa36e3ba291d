#!/usr/bin/env bash
# Makes Debian's source packages reachable with `apt-get source`: for every
# enabled Debian entry of APT's sources ("deb" lines or deb822 stanzas) it adds
# the matching "deb-src" entry (same mirror, suites and components) in
# /etc/apt/sources.list.d/murlane-deb-src.{sources,list}, then updates the lists.
# Stanzas that already list deb-src, deb-src lines already present, and
# sources other than Debian's own are left alone; running it again writes
# nothing new. Only the Windows build needs this (it builds libpng and
# libjpeg from Debian's sources); no other script touches APT's sources.
#
#   scripts/enable-deb-src.sh [SOURCE PACKAGE...]
#
# With source package names, nothing is done when APT knows them all already.
# Runs as root, or through sudo.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

if [ $# -gt 0 ]; then
    # apt-cache fails when APT knows no source package at all.
    known="$({ apt-cache showsrc --only-source "$@" 2>/dev/null || true; } | awk '/^Package:/ { print $2 }' | sort -u | wc -l)"
    if [ "$known" -ge $# ]; then
        exit 0
    fi
fi
if [ "$(id -u)" -ne 0 ]; then
    murlane_as_root bash "$0"
    exit
fi

apt_dir=/etc/apt
out_sources="$apt_dir/sources.list.d/murlane-deb-src.sources"
out_list="$apt_dir/sources.list.d/murlane-deb-src.list"

# deb822 stanzas: keep every field but Types, which becomes deb-src.
new_sources="$(
    find "$apt_dir/sources.list.d" -maxdepth 1 -name '*.sources' ! -name "$(basename "$out_sources")" -print0 2>/dev/null \
        | xargs -0 -r cat \
        | awk 'BEGIN { RS = ""; ORS = "\n\n" }
        {
            types = ""; uris = ""; enabled = "yes"; body = ""
            n = split ($0, lines, "\n")
            for (i = 1; i <= n; ++i)
            {
                line = lines[i]
                if (line ~ /^#/) continue
                if (line ~ /^Types:/) { types = line; continue }
                if (line ~ /^URIs:/) uris = line
                if (line ~ /^Enabled:/) enabled = tolower (line)
                body = body line "\n"
            }
            if (types !~ /[ \t]deb([ \t]|$)/ || types ~ /deb-src/) next
            if (enabled ~ /no/ || uris !~ /\/debian/) next
            printf "Types: deb-src\n%s\n", body
        }'
)"

# One-line format: deb [options] uri suite components -> deb-src ...
list_files=()
for f in "$apt_dir/sources.list" "$apt_dir"/sources.list.d/*.list; do
    if [ -f "$f" ] && [ "$f" != "$out_list" ]; then
        list_files+=("$f")
    fi
done
new_list=""
if [ ${#list_files[@]} -gt 0 ]; then
    new_list="$(
        cat "${list_files[@]}" \
            | awk '/^[ \t]*deb[ \t]/ && /\/debian/ { sub (/^[ \t]*deb/, "deb-src"); print }' \
            | grep -v -x -F -f <(grep -h '^[ \t]*deb-src' "${list_files[@]}" || true) || true
    )"
fi

changed=0
write_if_different() {
    local file="$1" content="$2"
    if [ -z "$content" ]; then
        return
    fi
    if [ ! -f "$file" ] || [ "$(cat "$file")" != "$content" ]; then
        printf '%s\n' "$content" >"$file"
        changed=1
    fi
}

write_if_different "$out_sources" "$new_sources"
write_if_different "$out_list" "$new_list"

if [ "$changed" -eq 1 ]; then
    echo "Enabled Debian source packages (deb-src) for the configured suites."
fi

# Also when nothing was written: an earlier update may have failed.
apt-get -o DPkg::Lock::Timeout=600 update -q || echo "warning: apt-get update failed after enabling deb-src" >&2

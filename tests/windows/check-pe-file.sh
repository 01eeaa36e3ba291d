#!/usr/bin/env bash
# check-pe-file.sh <objdump> <file> <export>...
# Checks a Windows plug-in file with MinGW's objdump: it imports only Windows
# system DLLs (the C++ and GCC runtimes, winpthread and zlib are linked in
# statically, so no MinGW or other DLL may appear), its export directory names
# the module "Tavrik Murlane.dll", and it exports exactly the given entry points.
set -euo pipefail

objdump="$1"
file="$2"
shift 2
expected_exports="$(printf '%s\n' "$@" | sort)"

# DLLs that come with every 64-bit Windows (the C runtime msvcrt.dll included).
system_dlls=(
    advapi32.dll comdlg32.dll dxgi.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll
    rpcrt4.dll shell32.dll shlwapi.dll user32.dll version.dll wininet.dll winmm.dll ws2_32.dll wsock32.dll
)

dump="$("$objdump" -p "$file")"
failed=0

imports="$(awk '/DLL Name:/ { print tolower($3) }' <<<"$dump" | sort -u)"
if [ -z "$imports" ]; then
    echo "FAIL: no import table found in $file"
    failed=1
fi
for dll in $imports; do
    if [[ " ${system_dlls[*]} " == *" $dll "* ]]; then
        echo "ok: imports $dll (Windows system DLL)"
    else
        echo "FAIL: imports $dll, which is not a Windows system DLL"
        failed=1
    fi
done

module_name="$(sed -n 's/^Name[ \t]*[0-9a-fA-F]* //p' <<<"$dump" | head -n 1)"
if [ "$module_name" = "Tavrik Murlane.dll" ]; then
    echo "ok: module name \"$module_name\""
else
    echo "FAIL: module name in the export directory is \"$module_name\", not \"Tavrik Murlane.dll\""
    failed=1
fi

# The export name table: lines "[   n] Name" after "[Ordinal/Name Pointer] Table".
exports="$(awk '/Ordinal\/Name Pointer\] Table/ { table = 1; next } table && /^\t\[ *[0-9]+\] / { print $NF; next } table { exit }' <<<"$dump" | sort)"
if [ "$exports" = "$expected_exports" ]; then
    echo "ok: exports exactly:" $exports
else
    echo "FAIL: exports" $exports "- expected" $expected_exports
    failed=1
fi

if [ "$failed" -ne 0 ]; then
    exit 1
fi

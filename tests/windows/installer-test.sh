#!/usr/bin/env bash
# installer-test.sh <wine> <host program> <Setup.exe> <VST3 binary> <VST2 binary> <work folder>
# The Windows installer under Wine, in the test tree's Wine prefix ($WINEPREFIX):
#   1. silent install: the files where the installer's record says, equal to
#      the built ones; the uninstall entry; the host program loads both
#      installed plug-ins and renders the pinned hashes
#   2. a plug-in file held open (loaded by a running program): the installer
#      and the uninstaller stop with nothing changed
#   3. a second install over the first, the VST2 plug-in into another folder:
#      the files replaced, the earlier VST2 folder (which the first made) gone
#   4. silent uninstall, run as the uninstall entry says: the folders and keys
#      as before the first install, a stranger's plug-in and key untouched
#   5. an install with the VST2 plug-in left out, and its uninstall
#   6. /D= a folder holding another program's Uninstall.exe and Read Me.txt:
#      the install goes into a folder of its own inside it; an uninstaller
#      pointed at that folder (_?=) stops; the uninstall leaves the other
#      program's files as they were
#   7. /D= such a folder whose subfolder of the product's name holds other
#      files too: the installer stops with nothing changed
set -euo pipefail

wine="$1"
host="$2"
setup="$3"
built_vst3="$4"
built_vst2="$5"
work="$6"

: "${WINEPREFIX:?the test runs in the Wine prefix of WINEPREFIX}"
drive_c="$WINEPREFIX/drive_c"

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrik Murlane'
company_key='HKLM\Software\Tavrik'
product_key='HKLM\Software\Tavrik\Murlane'
stranger_key='HKLM\Software\Tavrik\Someone Else'

vst3_folder='C:\Program Files\Common Files\VST3'
vst3_binary="$vst3_folder"'\Tavrik Murlane.vst3\Contents\x86_64-win\Tavrik Murlane.vst3'
default_vst2_folder='C:\Program Files\VSTPlugins'
other_vst2_parent='C:\Test Plugins'
other_vst2_folder="$other_vst2_parent"'\VST2'
install_folder='C:\Program Files\Tavrik\Murlane'
stranger_plugin='Someone Else.vst3\Contents\x86_64-win\Someone Else.vst3'
# A folder where another program keeps files named as the installer's.
shared_folder='C:\Shared Audio'
own_in_shared_folder="$shared_folder"'\Murlane'
# Every folder the installer may make or use.
folders=("$vst3_folder" "$default_vst2_folder" "$other_vst2_parent" 'C:\Program Files\Tavrik' "$shared_folder")

failed=0
check() { # check <description> <command...>
    local what="$1"
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAIL: $what"
        failed=1
    fi
}

# A Windows path of drive C: as a Linux path in the prefix.
unix_path() {
    local path="${1#C:\\}"
    echo "$drive_c/${path//\\//}"
}

# One value of a key as "reg query" prints it; empty when missing.
reg_value() {
    "$wine" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

key_exists() { "$wine" reg query "$1" >/dev/null 2>&1; }

# The keys this installer may touch and the folders it may use (names, and
# the files' checksums), as text: what the uninstall must bring back.
snapshot() {
    local export_file="$work/export.reg"
    for key in "$company_key" "$uninstall_key"; do
        echo "== $key"
        if "$wine" reg export "$key" "$(dos_path "$export_file")" /y >/dev/null 2>&1; then
            iconv -f UTF-16LE -t UTF-8 "$export_file" | tr -d '\r' | tail -n +2
        else
            echo "(no key)"
        fi
    done
    for folder in "${folders[@]}"; do
        echo "== $folder"
        local unix
        unix="$(unix_path "$folder")"
        if [ -d "$unix" ]; then
            (cd "$unix" && find . | LC_ALL=C sort && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r md5sum)
        else
            echo "(no folder)"
        fi
    done
}

# A Linux path as Wine's drive Z: sees it.
dos_path() { echo "Z:${1//\//\\}"; }

# For check.
# shellcheck disable=SC2317
same_file() { cmp -s "$1" "$2"; }
# shellcheck disable=SC2317
missing() { [ ! -e "$1" ]; }

# Runs the installer silently; prints nothing, returns its exit status.
run_setup() { "$wine" "$setup" /S "$@" >"$work/setup.log" 2>&1; }

# Runs the installer silently with the rest of its command line as Windows
# passes it on, through a batch file: Wine would quote an argument with a
# space in it, and NSIS takes /D= only unquoted, as users type it.
run_setup_line() {
    local batch="$work/setup.bat"
    printf '@"%s" /S %s\r\n@exit /b %%ERRORLEVEL%%\r\n' "$(dos_path "$setup")" "$1" >"$batch"
    "$wine" cmd /c "$(dos_path "$batch")" >"$work/setup.log" 2>&1
}

# Runs the installer silently; the test stops when it fails.
install_or_stop() { # install_or_stop <what> <option>...
    local what="$1"
    shift
    if ! run_setup "$@"; then
        echo "FAIL: $what failed:"
        cat "$work/setup.log"
        exit 1
    fi
}

# Runs the uninstaller as the uninstall entry says and waits for it: it
# finishes in a copy of itself that it starts from the temp folder, and
# removes the uninstall entry last.
uninstall_as_registered() {
    local quiet uninstaller
    quiet="$(reg_value "$uninstall_key" QuietUninstallString || true)"
    uninstaller="${quiet#\"}"
    uninstaller="${uninstaller%%\"*}"
    "$wine" "$uninstaller" /S >"$work/uninstall.log" 2>&1 || true
    for _ in $(seq 300); do
        key_exists "$uninstall_key" || break
        sleep 0.2
    done
}

compare_with() { # compare_with <snapshot> <description>
    local after
    after="$(snapshot)"
    if [ "$after" = "$1" ]; then
        echo "ok: $2"
    else
        echo "FAIL: the folders and keys differ from before the install:"
        diff <(echo "$1") <(echo "$after") || true
        failed=1
    fi
}

compare_with_before() { compare_with "$before" "$1"; }

mkdir -p "$work"
rm -f "$work/release" "$work/hold.log"

# A clean prefix for the installer: nothing left by an earlier run.
"$wine" reg delete "$uninstall_key" /f >/dev/null 2>&1 || true
"$wine" reg delete "$company_key" /f >/dev/null 2>&1 || true
for folder in "${folders[@]}"; do
    rm -rf "$(unix_path "$folder")"
done

# Someone else's plug-in in the VST3 folder and key under the same maker, and
# another program's uninstaller and read-me in a folder of its own.
mkdir -p "$(dirname "$(unix_path "$vst3_folder\\$stranger_plugin")")"
echo "someone else's plug-in" >"$(unix_path "$vst3_folder\\$stranger_plugin")"
mkdir -p "$(unix_path "$shared_folder")"
echo "another program's uninstaller" >"$(unix_path "$shared_folder\\Uninstall.exe")"
echo "another program's read-me" >"$(unix_path "$shared_folder\\Read Me.txt")"
"$wine" reg add "$stranger_key" /v Owner /d "someone else" /f >/dev/null
before="$(snapshot)"

echo "== 1. Silent install"
install_or_stop "the silent install"
check "the VST3 plug-in in the VST3 folder" same_file "$built_vst3" "$(unix_path "$vst3_binary")"
check "the VST2 plug-in in the default VST2 folder" same_file "$built_vst2" "$(unix_path "$default_vst2_folder\\Tavrik Murlane.dll")"
check "the uninstaller and the read-me in $install_folder" \
    test -f "$(unix_path "$install_folder\\Uninstall.exe")" -a -f "$(unix_path "$install_folder\\Read Me.txt")"
check "the installer's record names these folders" test \
    "$(reg_value "$product_key" Vst3Dir)|$(reg_value "$product_key" Vst2Dir)|$(reg_value "$product_key" InstallDir)" \
    = "$vst3_folder|$default_vst2_folder|$install_folder"

for expected in "DisplayName=Tavrik Murlane" "Publisher=Tavrik" "DisplayVersion=1.0.0" \
    "InstallLocation=$install_folder" "UninstallString=\"$install_folder\\Uninstall.exe\"" \
    "QuietUninstallString=\"$install_folder\\Uninstall.exe\" /S"; do
    check "uninstall entry: $expected" test "$(reg_value "$uninstall_key" "${expected%%=*}")" = "${expected#*=}"
done
size="$(reg_value "$uninstall_key" EstimatedSize)"
check "uninstall entry: EstimatedSize ($size) is the plug-ins' size in KB" \
    test $((size)) -ge $((($(stat -c %s "$built_vst3") + $(stat -c %s "$built_vst2")) / 1024))

if "$wine" "$host" audio "$vst3_binary" "$default_vst2_folder\\Tavrik Murlane.dll" >"$work/audio.log" 2>&1; then
    echo "ok: the host program renders the pinned hashes through both installed plug-ins"
else
    echo "FAIL: the host program on the installed plug-ins:"
    cat "$work/audio.log"
    failed=1
fi

echo "== 2. A plug-in file in use"
"$wine" "$host" hold "$vst3_binary" "$(dos_path "$work/release")" >"$work/hold.log" 2>&1 &
holder=$!
for _ in $(seq 200); do
    grep -q '^holding' "$work/hold.log" && break
    sleep 0.1
done
check "a program holds the installed VST3 plug-in" grep -q '^holding' "$work/hold.log"
status=0
run_setup "/VST2DIR=$other_vst2_folder" || status=$?
check "the installer stops (exit status $status, 2 expected)" test "$status" -eq 2
check "... with the VST2 plug-in where it was" test -f "$(unix_path "$default_vst2_folder\\Tavrik Murlane.dll")"
check "... the new VST2 folder not made" missing "$(unix_path "$other_vst2_parent")"
check "... and the record unchanged" test "$(reg_value "$product_key" Vst2Dir)" = "$default_vst2_folder"
# Run in place (_?=, as the uninstaller's own copy in the temp folder runs) to
# see its exit status; _?= takes no quotes, hence the short path.
short_install_folder="$("$wine" winepath -s "$install_folder" 2>/dev/null | tr -d '\r')"
status=0
"$wine" "$(unix_path "$install_folder\\Uninstall.exe")" /S "_?=$short_install_folder" >"$work/uninstall.log" 2>&1 || status=$?
check "the uninstaller stops too (exit status $status, 2 expected)" test "$status" -eq 2
check "... with both plug-ins and the uninstall entry still there" test \
    -f "$(unix_path "$vst3_binary")" -a -f "$(unix_path "$default_vst2_folder\\Tavrik Murlane.dll")" \
    -a -n "$(reg_value "$uninstall_key" DisplayName)"
touch "$work/release"
wait "$holder" || true

echo "== 3. A second install over the first, the VST2 plug-in elsewhere"
# An older VST3 file that must be replaced.
echo "an earlier version" >"$(unix_path "$vst3_binary")"
install_or_stop "the second install" "/VST2DIR=$other_vst2_folder"
check "the VST3 plug-in replaced" same_file "$built_vst3" "$(unix_path "$vst3_binary")"
check "the VST2 plug-in in the new folder" same_file "$built_vst2" "$(unix_path "$other_vst2_folder\\Tavrik Murlane.dll")"
check "the earlier VST2 folder, made by the first install, gone" missing "$(unix_path "$default_vst2_folder")"
check "the record names the new VST2 folder" test "$(reg_value "$product_key" Vst2Dir)" = "$other_vst2_folder"

echo "== 4. Silent uninstall, as the uninstall entry says"
uninstall_as_registered
compare_with_before "the folders and keys as before the install (a stranger's plug-in and key kept)"

echo "== 5. A format left out"
install_or_stop "the install without the VST2 plug-in" /NOVST2
check "the VST3 plug-in installed" same_file "$built_vst3" "$(unix_path "$vst3_binary")"
check "no VST2 plug-in, no VST2 folder" missing "$(unix_path "$default_vst2_folder")"
check "no VST2 folder in the record" test -z "$(reg_value "$product_key" Vst2Dir)"
uninstall_as_registered
compare_with_before "uninstalled again: the folders and keys as before"

echo "== 6. /D= a folder in which another program keeps its files"
if ! run_setup_line "/D=$shared_folder"; then
    echo "FAIL: the install into $shared_folder failed:"
    cat "$work/setup.log"
    exit 1
fi
check "the read-me and the uninstaller in $own_in_shared_folder" \
    test -f "$(unix_path "$own_in_shared_folder\\Uninstall.exe")" -a -f "$(unix_path "$own_in_shared_folder\\Read Me.txt")"
check "the record and the uninstall entry name $own_in_shared_folder" test \
    "$(reg_value "$product_key" InstallDir)|$(reg_value "$uninstall_key" InstallLocation)" = "$own_in_shared_folder|$own_in_shared_folder"
short_shared_folder="$("$wine" winepath -s "$shared_folder" 2>/dev/null | tr -d '\r')"
status=0
"$wine" "$(unix_path "$own_in_shared_folder\\Uninstall.exe")" /S "_?=$short_shared_folder" >"$work/uninstall.log" 2>&1 || status=$?
check "the uninstaller pointed at $shared_folder stops (exit status $status, 2 expected)" test "$status" -eq 2
check "... with the install whole" test -f "$(unix_path "$own_in_shared_folder\\Uninstall.exe")" -a -f "$(unix_path "$vst3_binary")"
uninstall_as_registered
compare_with_before "uninstalled: the other program's files as they were, the installer's folder gone"

echo "== 7. /D= a folder whose own subfolder is taken too"
mkdir -p "$(unix_path "$own_in_shared_folder")"
echo "another program's notes" >"$(unix_path "$own_in_shared_folder\\notes.txt")"
taken="$(snapshot)"
status=0
run_setup_line "/D=$shared_folder" || status=$?
check "the installer stops (exit status $status, 2 expected)" test "$status" -eq 2
compare_with "$taken" "... with nothing changed"
rm -rf "$(unix_path "$own_in_shared_folder")"

"$wine" reg delete "$company_key" /f >/dev/null 2>&1 || true
rm -rf "$(unix_path "$vst3_folder")" "$(unix_path "$shared_folder")"
exit "$failed"

#!/usr/bin/env bash
# Installs the Debian 12 packages of the named sets that are not installed yet
# (apt-get as root, or through sudo; without recommended packages). Each
# script installs the sets it uses:
#
#   build       the plug-ins, the programs, their manual pages and the demo,
#               and the Debian package (file, for cpack) (scripts/main.sh,
#               and every script that builds ./build)
#   tests       the tests, the benchmark and the checks CTest runs
#               (scripts/test.sh, scripts/juce8.sh, scripts/bench.sh)
#   validators  what the plug-in validators need to run, and a private X
#               display for their window tests (scripts/test.sh, scripts/juce8.sh)
#   fuzz        clang with its sanitizer and libFuzzer runtimes (scripts/fuzz.sh)
#   windows     the 64-bit Windows cross build: MinGW-w64, Wine, the
#               installer's tools (scripts/windows-build.sh)
#
#   scripts/install-deps.sh [SET...]          default: build
#   scripts/install-deps.sh --list [SET...]   prints the sets' packages, installs nothing
set -euo pipefail
. "$(dirname "$0")/lib.sh"

list_only=""
if [ "${1:-}" = "--list" ]; then
    list_only=1
    shift
fi
sets=("$@")
if [ ${#sets[@]} -eq 0 ]; then
    sets=(build)
fi

packages=()
for set in "${sets[@]}"; do
    case "$set" in
        build)
            packages+=(
                build-essential cmake pkg-config patch
                juce-modules-source fst-dev
                libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
                libasound2-dev libjack-jackd2-dev
                libflac-dev libsndfile1-dev libogg-dev libebur128-dev libpng-dev libjpeg-dev zlib1g-dev
                libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libsoxr-dev
                libspeexdsp-dev lv2-dev
                help2man espeak-ng file
            ) ;;
        tests)
            packages+=(
                libgtest-dev libbenchmark-dev libmpfr-dev
                xvfb xauth fonts-dejavu-core libxtst-dev strace
                liblilv-dev lilv-utils
                lintian desktop-file-utils clang-format-14
                ffmpeg sox pipewire pipewire-bin wireplumber dbus-daemon systemd espeak-ng
                slurm-wlm munge
            ) ;;
        validators)
            packages+=(
                xvfb xauth fonts-dejavu-core
                libasound2 libfontconfig1 libfreetype6 libpng16-16 zlib1g
                libx11-6 libxext6 libxcursor1 libxinerama1 libxrandr2
            ) ;;
        fuzz)
            packages+=(clang libclang-rt-dev) ;;
        windows)
            packages+=(
                build-essential cmake patch dpkg-dev
                juce-modules-source fst-dev
                g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
                wine wine64
                nsis zip
            ) ;;
        *)
            echo "error: unknown package set '$set' (sets: build tests validators fuzz windows)" >&2
            exit 2 ;;
    esac
done

if [ -n "$list_only" ]; then
    printf '%s\n' "${packages[@]}" | sort -u
    exit 0
fi

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
    if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" != "install ok installed" ]; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "Installed already: the packages for ${sets[*]}."
    exit 0
fi

echo "Installing for ${sets[*]}: ${missing[*]}"
apt_get=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
murlane_as_root "${apt_get[@]}" update -q || echo "warning: apt-get update failed; trying with the lists at hand" >&2
murlane_as_root "${apt_get[@]}" install -y -q --no-install-recommends "${missing[@]}"

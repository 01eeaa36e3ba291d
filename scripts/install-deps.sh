#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds and tests with, when missing.
# Runs apt-get as root, or through sudo when started by another user.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 dpkg-dev nsis zip
    juce-modules-source fst-dev
    libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libasound2-dev libflac-dev libsndfile1-dev libpng-dev libjpeg-dev zlib1g-dev
    libgtest-dev libbenchmark-dev libmpfr-dev
    xvfb xauth fonts-dejavu-core strace
    espeak-ng
    clang libclang-rt-dev
    libjack-jackd2-dev liblilv-dev lilv-utils help2man lintian libxtst-dev
    patch
    libebur128-dev ffmpeg
    pipewire pipewire-bin
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

# The Windows build fetches libpng's and libjpeg's Debian sources (deb-src).
sources_missing=0
if [ "$(apt-cache showsrc --only-source libpng1.6 libjpeg-turbo 2>/dev/null | awk '/^Package:/ { print $2 }' | sort -u | wc -l)" -lt 2 ]; then
    sources_missing=1
fi

if [ ${#missing[@]} -eq 0 ] && [ "$sources_missing" -eq 0 ]; then
    echo "All build and test packages are installed."
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "error: missing packages (${missing[*]}) or deb-src entries, and no way to become root" >&2
    exit 1
fi

if [ "$sources_missing" -eq 1 ]; then
    "${as_root[@]}" bash "$(dirname "$0")/enable-deb-src.sh"
fi

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q || echo "warning: apt-get update failed; trying with the lists at hand" >&2
"${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"

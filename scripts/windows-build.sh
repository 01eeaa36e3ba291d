#!/usr/bin/env bash
# Builds the VST3 and VST2 plug-ins for 64-bit Windows in ./build-windows,
# cross-compiled with Debian's MinGW-w64 and Debian's JUCE 7, together with
# the Windows host-test program that scripts/test.sh runs under Wine:
#   build-windows/plugins/VST3/Tavrik Murlane.vst3   (Contents/x86_64-win/Tavrik Murlane.vst3)
#   build-windows/plugins/VST/Tavrik Murlane.dll
# and, beside them, the installer and the portable .zip (makensis, zip):
#   build-windows/plugins/Tavrik Murlane <version> Setup.exe
#   build-windows/plugins/Tavrik Murlane <version> Windows portable.zip
# Installs what is missing first (install-deps.sh windows, enable-deb-src.sh). Extra arguments go to cmake.
# MURLANE_JOBS sets the number of parallel build jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
. scripts/lib.sh

bash scripts/install-deps.sh windows
# libpng and libjpeg are built from Debian's sources: APT needs deb-src entries.
bash scripts/enable-deb-src.sh libpng1.6 libjpeg-turbo

# The "windows" preset: build-windows, Release, the MinGW-w64 toolchain file.
cmake --preset windows "${murlane_launcher[@]}" "$@"

jobs="$(murlane_jobs)"
cmake --build build-windows -j"$jobs"

cat <<EOF

Built for 64-bit Windows:
  VST3 plug-in:  $root/build-windows/plugins/VST3/Tavrik Murlane.vst3
  VST2 plug-in:  $root/build-windows/plugins/VST/Tavrik Murlane.dll
  Installer:     $(sed -n 's/^set(MURLANE_WINDOWS_INSTALLER "\(.*\)")$/\1/p' build-windows/murlane-windows-build.cmake)
  Portable zip:  $(sed -n 's/^set(MURLANE_WINDOWS_PORTABLE_ZIP "\(.*\)")$/\1/p' build-windows/murlane-windows-build.cmake)
bash scripts/test.sh runs their tests under Wine, the installer's too.
EOF

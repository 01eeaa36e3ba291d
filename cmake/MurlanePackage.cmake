# The Debian package, built by CPack from what cmake --install installs under
# /usr (cmake/MurlaneInstall.cmake): the VST3, VST2 and LV2 plug-ins, the
# standalone program, the renderer, murlane-mic with its parts
# and their manual pages.
#
#   cmake --build build --target murlane_deliverables   (or everything)
#   cpack --config build/CPackConfig.cmake -B build/package
#   -> build/package/tavrik-murlane_1.0.0_amd64.deb
#
# The dependencies are what dpkg-shlibdeps finds the binaries linked against
# (the renderer's: libsndfile, libFLAC, libebur128, FFmpeg's libraries, whose
# Debian packages bring the MP3, Opus and Vorbis encoders, and libsoxr).

# Package documents: copyright and changelog, where Debian keeps them.
set(MURLANE_PACKAGE_DOCS "${CMAKE_BINARY_DIR}/package-docs")
configure_file(packaging/changelog.in "${MURLANE_PACKAGE_DOCS}/changelog" @ONLY)
add_custom_command(OUTPUT "${MURLANE_PACKAGE_DOCS}/changelog.gz"
    COMMAND gzip -9nkf "${MURLANE_PACKAGE_DOCS}/changelog"
    DEPENDS "${MURLANE_PACKAGE_DOCS}/changelog"
    VERBATIM)
add_custom_target(murlane_package_docs ALL DEPENDS "${MURLANE_PACKAGE_DOCS}/changelog.gz")
add_dependencies(murlane_deliverables murlane_package_docs)

install(FILES packaging/copyright "${MURLANE_PACKAGE_DOCS}/changelog.gz"
    DESTINATION "\${MURLANE_DOC_DIR}/${MURLANE_PACKAGE_NAME}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${MURLANE_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${MURLANE_VERSION}")
set(CPACK_PACKAGE_VENDOR "${MURLANE_COMPANY_NAME}")
set(CPACK_PACKAGE_CONTACT "${MURLANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "one-knob voice effect: VST3, VST2 and LV2 plug-ins, live program")
set(CPACK_PACKAGE_DESCRIPTION "${MURLANE_PLUGIN_NAME} cleans up and brings forward a spoken voice with a
single knob: bypass, Gentle, Medium or Powerful. Each mode runs the same
fixed chain of high-pass filter, gate, stereo narrowing, treble and low
lifts, compressor and a soft output stage.
.
This package contains the VST3, VST2 and LV2 plug-ins for digital audio
workstations, the program murlane, which runs the effect live from the
microphone to the speakers through ALSA or JACK, and murlane-render, which
renders audio files through it. For recordings in ordinary rooms, a noise
reduction can stand in front of the effect (murlane-render --denoise, the
live program's switch, and an LV2 plug-in of its own,
${MURLANE_DENOISE_LV2_NAME}).
.
With PipeWire, murlane-mic makes a virtual microphone, Murlane Microphone,
that runs the microphone through the effect for every program (calls,
streams, recorders); each user turns it on for themselves.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${MURLANE_COMPANY_WEBSITE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps sees the libraries the binaries are linked against. JUCE
# opens the X11 libraries itself when a window is made: those two it cannot
# do without, the others it uses when present. It also opens the JACK
# library when the program runs (ALSA serves without it).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxcursor1, libxinerama1, libxrandr2, libxrender1")
# murlane-mic runs the microphone with PipeWire's pipewire and asks it with pw-cli,
# pw-metadata and pw-link (a system with PipeWire has them).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd, pipewire-bin")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)

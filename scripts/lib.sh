# shellcheck shell=bash
# Pieces the project's scripts share; sourced (". scripts/lib.sh"), not run.
#
#   murlane_launcher           cmake arguments that put ccache in front of the
#                              compilers when it is installed; empty in CI
#                              (CI set), whose clean clone has nothing to reuse
#   murlane_with_display S A.. re-runs script S with arguments A under a private
#                              Xvfb when there is no X display; returns when
#                              there is one
#   murlane_as_root CMD..      runs a command as root: directly as root,
#                              through sudo otherwise (fails, saying so, when
#                              neither works)
#   murlane_jobs               the number of parallel jobs: MURLANE_JOBS, by
#                              default the number of cores
#   murlane_demo_speech OUT    the demo's text spoken by espeak-ng into the WAV
#                              file OUT; fails when espeak-ng is missing or
#                              makes no sound (the callers then use the
#                              synthetic voice of tools/voice)

# shellcheck disable=SC2034 # used by the scripts that source this one
murlane_launcher=()
if command -v ccache >/dev/null 2>&1 && [ -z "${CI:-}" ]; then
    murlane_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# The window tests and pluginval need an X display. The environment variable
# MURLANE_UNDER_XVFB keeps a display that went away from starting Xvfb twice.
murlane_with_display() {
    if [ -n "${DISPLAY:-}" ]; then
        return 0
    fi
    if [ -n "${MURLANE_UNDER_XVFB:-}" ]; then
        echo "error: no X display even under xvfb-run" >&2
        exit 1
    fi
    local script="$1"
    shift
    MURLANE_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$script" "$@"
}

murlane_as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "error: '$*' needs root, and sudo is not installed" >&2
        return 1
    fi
}

murlane_jobs() {
    echo "${MURLANE_JOBS:-$(nproc 2>/dev/null || echo 2)}"
}

murlane_demo_speech() {
    local text="Hello, and welcome. This is a short test of a voice effect. \
Some of these words are spoken close to the microphone, and some of them drift away, \
becoming quiet and thin. Listen to how the quiet phrases come forward, \
how the room noise between them is pushed down, and how the voice gains presence and air. \
That is the end of the demonstration. Thank you for listening."
    command -v espeak-ng >/dev/null 2>&1 && espeak-ng -s 150 -w "$1" "$text" 2>/dev/null && [ -s "$1" ]
}

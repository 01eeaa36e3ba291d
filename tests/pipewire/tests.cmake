# The live microphone: murlane-mic on its own (what it writes and refuses),
# and "Murlane Microphone" in a private PipeWire (its own runtime folder, the
# dummy driver, WirePlumber in one test) against murlane-render, sample for
# sample (also with the noise reduction in front), and as a user turns it on
# and off. Needs the packages pipewire,
# pipewire-bin, wireplumber and dbus-daemon, and systemd (systemd-analyze)
# and desktop-file-utils for the start entries; without a PipeWire that can
# start, the PipeWire tests skip.
if(TARGET Murlane_LV2 AND TARGET murlane_denoise_lv2 AND TARGET murlane-render AND DEFINED MURLANE_MIC_COMMAND)
    set(murlane_pipewire_definitions
        MURLANE_MIC_COMMAND="${MURLANE_MIC_COMMAND}"
        MURLANE_RENDER_EXECUTABLE="$<TARGET_FILE:murlane-render>"
        MURLANE_LV2_DIR="${MURLANE_PLUGIN_DIR}/LV2"
        MURLANE_LV2_BUNDLE="${MURLANE_LV2_BUNDLE}"
        MURLANE_LV2_URI="${MURLANE_LV2_URI}"
        MURLANE_DENOISE_LV2_URI="${MURLANE_DENOISE_LV2_URI}"
        MURLANE_CMAKE="${CMAKE_COMMAND}"
        MURLANE_HOME_PREFIX="${MURLANE_HOME_PREFIX}")

    # murlane-mic on its own: a second or two, beside other tests.
    murlane_add_test(murlane_mic_tests
        SOURCES
            pipewire/MicCommandTest.cpp
            pipewire/PrivatePipeWire.cpp
        LABELS pipewire)
    target_compile_definitions(murlane_mic_tests PRIVATE ${murlane_pipewire_definitions})
    # The install test installs everything the build makes.
    add_dependencies(murlane_mic_tests murlane_deliverables)

    # The microphone in PipeWire, in real time: alone (no other test beside
    # it takes the processors the daemon and pw-cat need in each cycle).
    murlane_add_test(murlane_pipewire_tests
        SOURCES
            pipewire/FloatAudio.cpp
            pipewire/LiveMicrophoneControlTest.cpp
            pipewire/LiveMicrophoneDenoiseTest.cpp
            pipewire/LiveMicrophoneTest.cpp
            pipewire/PrivatePipeWire.cpp
        LIBS PkgConfig::MURLANE_SNDFILE murlane_voice murlane_denoise
        LABELS pipewire
        PROPERTIES RUN_SERIAL TRUE)
    target_compile_definitions(murlane_pipewire_tests PRIVATE ${murlane_pipewire_definitions})
    add_dependencies(murlane_pipewire_tests Murlane_LV2 murlane_denoise_lv2 murlane-render)

    # Latency and CPU of the live microphone (not a test; see docs/live-microphone.md):
    #   build/tests/murlane-live-microphone-measure
    add_executable(murlane-live-microphone-measure
        pipewire/FloatAudio.cpp
        pipewire/LiveMicrophoneMeasure.cpp
        pipewire/PrivatePipeWire.cpp)
    target_include_directories(murlane-live-microphone-measure PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(murlane-live-microphone-measure PRIVATE PkgConfig::MURLANE_SNDFILE murlane_voice)
    set_target_properties(murlane-live-microphone-measure PROPERTIES MURLANE_JUCE_RUNTIME murlane_juce_host)
    target_compile_definitions(murlane-live-microphone-measure PRIVATE ${murlane_pipewire_definitions})
    add_dependencies(murlane-live-microphone-measure Murlane_LV2 murlane_denoise_lv2 murlane-render)
endif()

# The offline renderer, run as a program the way users run it.
if(TARGET murlane-render)
    murlane_add_test(murlane_tools_tests
        SOURCES
            tools/BatchRenderTest.cpp
            tools/DenoiseOptionTest.cpp
            tools/LoudnessPictureTest.cpp
            tools/LoudnessRenderTest.cpp
            tools/FfmpegInputTest.cpp
            tools/MediaProbe.cpp
            tools/PodcastRenderTest.cpp
            loudness/FfmpegMeter.cpp
            tools/RenderHashTest.cpp
            tools/RenderInputTest.cpp
            tools/RenderOutputTest.cpp
            tools/RenderTemporariesTest.cpp
            tools/RenderToolSupport.cpp
            tools/RenderToolTest.cpp
            tools/RoomNoiseGoalTest.cpp
            tools/TruePeakRenderTest.cpp
            support/RoomNoiseFixture.cpp
        LIBS murlane_loudness PkgConfig::MURLANE_SNDFILE PkgConfig::MURLANE_SPEEXDSP PkgConfig::MURLANE_SOXR
        LABELS tools)
    add_dependencies(murlane_tools_tests murlane-render murlane-loudness-picture murlane-demo-voice)
    target_compile_definitions(murlane_tools_tests PRIVATE
        MURLANE_RENDER_EXECUTABLE="$<TARGET_FILE:murlane-render>"
        MURLANE_LOUDNESS_PICTURE_EXECUTABLE="$<TARGET_FILE:murlane-loudness-picture>"
        MURLANE_DEMO_VOICE_EXECUTABLE="$<TARGET_FILE:murlane-demo-voice>"
        MURLANE_VERSION_TEXT="${MURLANE_VERSION}")
endif()

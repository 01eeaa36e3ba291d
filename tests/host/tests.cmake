# Tests that load the built plug-in files the way a DAW does: the VST3 through
# JUCE's hosting classes, both through the project's own small hosts
# (support/Vst3Host, support/Vst2Host) with the checks that the Windows
# host-test program makes of the Windows files (support/PluginChecks.h).
murlane_add_test(murlane_host_tests
    SOURCES
        host/HostTestSupport.cpp
        host/PluginSoundTest.cpp
        host/Vst2PluginTest.cpp
        host/Vst3FileTest.cpp
        host/Vst3PluginTest.cpp
    LIBS ${CMAKE_DL_LIBS}
    LABELS host)
add_dependencies(murlane_host_tests Murlane_VST3 Murlane_VST)
murlane_use_plugin_checks(murlane_host_tests)

# The renderer's files against the hosted plug-ins, when the renderer is built.
if(TARGET murlane-render)
    target_sources(murlane_host_tests PRIVATE host/RendererTest.cpp)
    target_compile_definitions(murlane_host_tests PRIVATE MURLANE_RENDER_EXE="$<TARGET_FILE:murlane-render>")
    add_dependencies(murlane_host_tests murlane-render)
endif()

# The LV2 plug-in through lilv's tools and the tests' own lilv host.
if(TARGET Murlane_LV2)
    pkg_check_modules(MURLANE_LILV IMPORTED_TARGET lilv-0)
    find_program(MURLANE_LV2APPLY lv2apply)
    if(MURLANE_LILV_FOUND AND MURLANE_LV2APPLY)
        target_sources(murlane_host_tests PRIVATE host/Lv2PluginTest.cpp host/Lv2StateTest.cpp host/Lv2TestSupport.cpp support/Lv2Host.cpp)
        find_package(X11 REQUIRED)
        target_link_libraries(murlane_host_tests PRIVATE PkgConfig::MURLANE_LILV X11::X11 X11::Xtst)
        target_compile_definitions(murlane_host_tests PRIVATE MURLANE_LV2_BUNDLE="${MURLANE_LV2_BUNDLE}")
        add_dependencies(murlane_host_tests Murlane_LV2)

        # The noise reduction's own LV2 plug-in, against the stage.
        target_sources(murlane_host_tests PRIVATE host/Lv2DenoiseTest.cpp)
        target_link_libraries(murlane_host_tests PRIVATE murlane_denoise)
        target_compile_definitions(murlane_host_tests PRIVATE MURLANE_DENOISE_LV2_BUNDLE="${MURLANE_DENOISE_LV2_BUNDLE}")
        add_dependencies(murlane_host_tests murlane_denoise_lv2)

        # The plug-in as a headless host runs it, in a process of its own.
        add_executable(murlane_lv2_headless_run host/Lv2HeadlessRun.cpp support/Lv2Host.cpp support/PrivateXvfb.cpp)
        target_include_directories(murlane_lv2_headless_run PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
        target_link_libraries(murlane_lv2_headless_run PRIVATE PkgConfig::MURLANE_LILV ${CMAKE_DL_LIBS})
        target_sources(murlane_host_tests PRIVATE host/Lv2HeadlessTest.cpp)
        target_compile_definitions(murlane_host_tests PRIVATE MURLANE_LV2_HEADLESS_RUN="$<TARGET_FILE:murlane_lv2_headless_run>")
        add_dependencies(murlane_host_tests murlane_lv2_headless_run)
    else()
        message(STATUS "lilv (liblilv-dev, lilv-utils) not found: the LV2 plug-in is built but not tested")
    endif()
endif()

# This build's plug-ins against another build's (for example one on another
# JUCE version): same samples, each loads the other's state. Given that
# build's plugins/ folder, e.g. -DMURLANE_REFERENCE_PLUGIN_DIR=<build>/plugins.
set(MURLANE_REFERENCE_PLUGIN_DIR "" CACHE PATH "Another build's plugins folder to compare this build's plug-ins with")
if(MURLANE_REFERENCE_PLUGIN_DIR)
    target_sources(murlane_host_tests PRIVATE host/CrossBuildTest.cpp)
    target_compile_definitions(murlane_host_tests PRIVATE
        MURLANE_REFERENCE_PLUGIN_DIR="${MURLANE_REFERENCE_PLUGIN_DIR}")
endif()

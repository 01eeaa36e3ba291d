# Tests that load the built plug-in files the way a DAW does: the VST3 through
# JUCE's hosting classes and through its factory, the VST2 through the
# project's own small host (support/Vst2Host).
murlane_add_test(murlane_host_tests
    SOURCES
        host/HostTestSupport.cpp
        host/Vst3FactoryReader.cpp
        host/Vst2PluginTest.cpp
        host/Vst3FactoryTest.cpp
        host/Vst3PluginTest.cpp
        support/Vst2Host.cpp
    LIBS ${CMAKE_DL_LIBS}
    LABELS host)
add_dependencies(murlane_host_tests Murlane_VST3 Murlane_VST)
# fst's VST2 headers carry #warning notes of their own.
target_compile_options(murlane_host_tests PRIVATE -Wno-cpp)

# The renderer's files against the hosted plug-ins, when the renderer is built.
if(TARGET murlane-render)
    target_sources(murlane_host_tests PRIVATE host/RendererTest.cpp)
    target_compile_definitions(murlane_host_tests PRIVATE MURLANE_RENDER_EXE="$<TARGET_FILE:murlane-render>")
    add_dependencies(murlane_host_tests murlane-render)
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

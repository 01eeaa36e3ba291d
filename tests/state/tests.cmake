# The settings document: the processor's own save and load, the machine
# details it records, and the state as hosts save and load it through the
# built plug-in files (VST3 through JUCE's hosting and the project's own host,
# support/PluginChecks.h; VST2 through its chunk calls).
murlane_add_test(murlane_state_tests
    SOURCES
        state/PlatformInfoTest.cpp
        state/SettingsDocumentTest.cpp
        state/SettingsBlockTest.cpp
        state/StateHostTest.cpp
        state/Vst3StateLoadingTest.cpp
    LIBS ${CMAKE_DL_LIBS}
    LABELS state)
add_dependencies(murlane_state_tests Murlane_VST3 Murlane_VST)
murlane_use_plugin_checks(murlane_state_tests)

# Writes states saved by the built plug-ins into tests/state/saved/ and
# fuzz/vst3-corpus/; run by hand, only to add states (see the source).
add_executable(murlane_saved_state_writer state/SavedStateWriter.cpp ${murlane_test_host_sources})
target_include_directories(murlane_saved_state_writer PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
target_link_libraries(murlane_saved_state_writer PRIVATE murlane_core ${CMAKE_DL_LIBS})
set_target_properties(murlane_saved_state_writer PROPERTIES MURLANE_JUCE_RUNTIME murlane_juce_host)
target_compile_definitions(murlane_saved_state_writer PRIVATE
    MURLANE_VST3_BUNDLE="${MURLANE_VST3_BUNDLE}"
    MURLANE_VST2_BINARY="${MURLANE_VST2_BINARY}")
target_compile_options(murlane_saved_state_writer PRIVATE -Wno-cpp)
add_dependencies(murlane_saved_state_writer Murlane_VST3 Murlane_VST)

# The settings document: the processor's own save and load, the machine
# details it records, and the state as hosts save and load it through the
# built plug-in files (VST3 through JUCE's hosting, VST2 through its chunk calls).
murlane_add_test(murlane_state_tests
    SOURCES
        state/PlatformInfoTest.cpp
        state/SettingsDocumentTest.cpp
        state/SettingsBlockTest.cpp
        state/StateHostTest.cpp
        support/Vst2Host.cpp
    LIBS ${CMAKE_DL_LIBS}
    LABELS state)
add_dependencies(murlane_state_tests Murlane_VST3 Murlane_VST)
# fst's VST2 headers carry #warning notes of their own.
target_compile_options(murlane_state_tests PRIVATE -Wno-cpp)

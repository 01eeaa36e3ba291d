murlane_add_test(murlane_state_tests
    SOURCES
        state/PlatformInfoTest.cpp
        state/SettingsDocumentTest.cpp
    LABELS state)

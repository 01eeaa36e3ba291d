# The standalone program, run as a separate program on the X display
# (scripts/test.sh provides Xvfb); no sound card needed.
if(TARGET Murlane_Standalone)
    find_package(X11 REQUIRED)
    murlane_add_test(murlane_standalone_tests
        SOURCES
            standalone/StandaloneProgramTest.cpp
            standalone/StandaloneRoomNoiseTest.cpp
            standalone/StandaloneSettingsTest.cpp
            standalone/StandaloneTestSupport.cpp
            support/PrivateXvfb.cpp
        LIBS X11::X11 X11::Xtst
        LABELS standalone)
    add_dependencies(murlane_standalone_tests Murlane_Standalone)
    target_compile_definitions(murlane_standalone_tests PRIVATE
        MURLANE_STANDALONE_PROGRAM="${MURLANE_STANDALONE_PROGRAM}")
endif()

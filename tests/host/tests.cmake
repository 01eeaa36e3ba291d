murlane_add_test(murlane_host_tests
    SOURCES
        host/HostSmokeTest.cpp
    LABELS host)
add_dependencies(murlane_host_tests Murlane_VST3 Murlane_VST)

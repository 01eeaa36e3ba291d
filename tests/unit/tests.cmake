murlane_add_test(murlane_unit_tests
    SOURCES
        unit/ProcessorSmokeTest.cpp
    LABELS unit)

# Behaviour of the sample driver, the mode parameter and the processor shell,
# hostile host input.
murlane_add_test(murlane_unit_tests
    SOURCES
        unit/SampleDriverTest.cpp
        unit/ParameterTest.cpp
        unit/ProcessorShellTest.cpp
        unit/HostileInputTest.cpp
    LABELS unit)

# No allocation and no lock in processBlock. A program of its own: it replaces
# the global allocation functions and interposes the pthread lock calls, so
# they must be visible to the shared libraries as well (exported symbols).
# The live program's processor and the noise reduction have their cases too.
murlane_add_test(murlane_realtime_tests
    SOURCES
        unit/RealtimeSafetyTest.cpp
        ../plugin/standalone/StandaloneProcessor.cpp
    LIBS ${CMAKE_DL_LIBS} murlane_denoise
    LABELS unit)
set_target_properties(murlane_realtime_tests PROPERTIES ENABLE_EXPORTS ON)

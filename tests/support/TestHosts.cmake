# The project's own plug-in hosts for tests (tests/support) and the checks
# written once for the Linux tests and the Windows host-test program, as lists
# of sources with absolute paths: included by tests/CMakeLists.txt, by
# fuzz/CMakeLists.txt and by the Windows build (tests/windows/WineHost.cmake).
#
#   murlane_vst3_host_sources    support/Vst3Host (and its streams, parameter changes and state forms)
#   murlane_vst2_host_sources    support/Vst2Host
#   murlane_test_host_sources    both
#   murlane_plugin_check_sources support/PluginChecks.h, with both hosts
#
# Both hosts open plug-ins through support/HostPlatform (dlopen or LoadLibraryW):
# link ${CMAKE_DL_LIBS} on Linux. They speak to the plug-ins through the VST3
# SDK headers that come with JUCE and Debian's fst VST2 headers (compile with
# -Wno-cpp: fst marks its reconstructions with #warning). A target using the
# checks calls murlane_use_plugin_checks(<target>).

set(murlane_test_support_dir "${CMAKE_CURRENT_LIST_DIR}")

set(murlane_vst3_host_sources
    "${murlane_test_support_dir}/HostPlatform.cpp"
    "${murlane_test_support_dir}/Vst3Host.cpp"
    "${murlane_test_support_dir}/Vst3ParameterChanges.cpp"
    "${murlane_test_support_dir}/Vst3StateForms.cpp"
    "${murlane_test_support_dir}/Vst3Streams.cpp")

set(murlane_vst2_host_sources
    "${murlane_test_support_dir}/HostPlatform.cpp"
    "${murlane_test_support_dir}/Vst2Host.cpp")

set(murlane_test_host_sources ${murlane_vst3_host_sources} ${murlane_vst2_host_sources})
list(REMOVE_DUPLICATES murlane_test_host_sources)

set(murlane_plugin_check_sources
    ${murlane_test_host_sources}
    "${murlane_test_support_dir}/PluginExpectations.cpp"
    "${murlane_test_support_dir}/SettingsBlocks.cpp"
    "${murlane_test_support_dir}/SoundChecks.cpp"
    "${murlane_test_support_dir}/StateAttributeChecks.cpp"
    "${murlane_test_support_dir}/Vst2Checks.cpp"
    "${murlane_test_support_dir}/Vst3Checks.cpp"
    "${murlane_test_support_dir}/Vst3StateChecks.cpp")

# The JUCE version the plug-ins are built with: the VST3 factory of JUCE 8
# lists a class more, and its wrapper reads no whole preset files.
# (cmake/PatchedJuceModules.cmake reads it from JUCE_MODULES_DIR.)
_murlane_juce_modules_version(murlane_plugin_juce_version)
string(REGEX MATCH "^[0-9]+" murlane_plugin_juce_major_version "${murlane_plugin_juce_version}")

function(murlane_use_plugin_checks target)
    target_sources(${target} PRIVATE ${murlane_plugin_check_sources})
    target_compile_definitions(${target} PRIVATE MURLANE_PLUGIN_JUCE_MAJOR_VERSION=${murlane_plugin_juce_major_version})
    target_compile_options(${target} PRIVATE -Wno-cpp)
endfunction()

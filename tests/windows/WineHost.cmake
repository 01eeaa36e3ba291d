# The Windows host-test program (murlane-wine-host.exe), built with the
# Windows plug-ins by cmake/WindowsBuild.cmake. Plain Win32, the project's own
# test hosts and the checks the Linux tests make too (tests/support/TestHosts.cmake),
# the VST3 SDK interface headers that come with JUCE, and Debian's fst VST2
# headers; no JUCE. The Linux test tree runs it under Wine (tests/windows/tests.cmake).

set(murlane_wine_host_dir "${CMAKE_CURRENT_LIST_DIR}")
include("${murlane_wine_host_dir}/../support/TestHosts.cmake")

add_executable(murlane-wine-host
    "${murlane_wine_host_dir}/host/WineHostMain.cpp"
    "${murlane_wine_host_dir}/host/Commands.cpp"
    "${murlane_wine_host_dir}/host/PluginFileChecks.cpp"
    "${murlane_wine_host_dir}/host/WindowCapture.cpp"
    "${murlane_wine_host_dir}/host/HoldPlugin.cpp")
murlane_use_plugin_checks(murlane-wine-host)

target_include_directories(murlane-wine-host PRIVATE
    "${murlane_wine_host_dir}/.."
    "${CMAKE_BINARY_DIR}/generated"
    "${PROJECT_SOURCE_DIR}/compat/vst2"
    "${MURLANE_VST2_INTERFACE_DIR}")
target_include_directories(murlane-wine-host SYSTEM PRIVATE
    "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
target_compile_definitions(murlane-wine-host PRIVATE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
target_compile_features(murlane-wine-host PRIVATE cxx_std_17)
target_compile_options(murlane-wine-host PRIVATE -Wall -Wextra)
target_link_options(murlane-wine-host PRIVATE -static -static-libgcc -static-libstdc++)
target_link_libraries(murlane-wine-host PRIVATE "${MURLANE_MINGW_ZLIB}" version gdi32 user32 advapi32)
add_dependencies(murlane-wine-host Murlane_VST3 Murlane_VST)

set(MURLANE_WINDOWS_HOST_TEST "$<TARGET_FILE:murlane-wine-host>")

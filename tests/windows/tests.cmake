# The Windows plug-ins, tested from the Linux test tree: their import and
# export tables with MinGW's objdump, and the Windows host-test program
# (built with them by scripts/windows-build.sh) under Wine, which loads each
# file as a Windows host does. Registered when the Windows build exists and
# Wine is installed; otherwise one line says why not.

set(MURLANE_WINDOWS_BUILD_DIR "${PROJECT_SOURCE_DIR}/build-windows" CACHE PATH
    "The Windows build whose plug-ins the Wine tests check (made by scripts/windows-build.sh)")

find_program(MURLANE_WINE wine)
find_program(MURLANE_WINEBOOT wineboot)
find_program(MURLANE_WINESERVER wineserver)
find_program(MURLANE_MINGW_OBJDUMP x86_64-w64-mingw32-objdump)

set(windows_build_info "${MURLANE_WINDOWS_BUILD_DIR}/murlane-windows-build.cmake")

if(NOT EXISTS "${windows_build_info}")
    message(STATUS "Windows tests skipped: no Windows build in ${MURLANE_WINDOWS_BUILD_DIR} (bash scripts/windows-build.sh makes one)")
    return()
endif()

if(NOT MURLANE_WINE OR NOT MURLANE_WINEBOOT OR NOT MURLANE_WINESERVER OR NOT MURLANE_MINGW_OBJDUMP)
    message(STATUS "Windows tests skipped: wine or MinGW's objdump is not installed (scripts/install-deps.sh installs them)")
    return()
endif()

include("${windows_build_info}")
message(STATUS "Windows tests: the plug-ins of ${MURLANE_WINDOWS_BUILD_DIR}, under Wine")

# A Wine prefix of the test tree's own, made once before the Wine tests and
# shut down after them. No Mono or Gecko installers, no menu entries from
# Wine, no Wine debug output.
set(wine_environment
    "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix"
    "WINEARCH=win64"
    "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=")

add_test(NAME Windows.WinePrefix COMMAND "${MURLANE_WINEBOOT}" -i)
# Stops what is left of the prefix's Wine processes; nothing to stop is fine too.
add_test(NAME Windows.WineShutdown COMMAND bash -c "\"$0\" -k 2>/dev/null; exit 0" "${MURLANE_WINESERVER}")
set_tests_properties(Windows.WinePrefix PROPERTIES FIXTURES_SETUP WinePrefix)
set_tests_properties(Windows.WineShutdown PROPERTIES FIXTURES_CLEANUP WinePrefix)

set(snapshot_dir "${CMAKE_BINARY_DIR}/windows-snapshots")
file(MAKE_DIRECTORY "${snapshot_dir}")

set(host "${MURLANE_WINDOWS_HOST_TEST}")
set(vst3 "${MURLANE_WINDOWS_VST3_BINARY}")
set(vst2 "${MURLANE_WINDOWS_VST2_BINARY}")

add_test(NAME Windows.Vst3File COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/check-pe-file.sh" "${MURLANE_MINGW_OBJDUMP}" "${vst3}"
                                       GetPluginFactory InitDll ExitDll)
add_test(NAME Windows.Vst2File COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/check-pe-file.sh" "${MURLANE_MINGW_OBJDUMP}" "${vst2}"
                                       VSTPluginMain)
add_test(NAME Windows.Vst3 COMMAND "${MURLANE_WINE}" "${host}" vst3 "${vst3}" "${PROJECT_SOURCE_DIR}/tests/state")
add_test(NAME Windows.Vst2 COMMAND "${MURLANE_WINE}" "${host}" vst2 "${vst2}" "${vst3}")
add_test(NAME Windows.Audio COMMAND "${MURLANE_WINE}" "${host}" audio "${vst3}" "${vst2}")
# Needs an X display (scripts/test.sh provides one).
add_test(NAME Windows.Window COMMAND "${MURLANE_WINE}" "${host}" window "${vst3}" "${snapshot_dir}/window-medium.png")

set(wine_tests Windows.WinePrefix Windows.WineShutdown Windows.Vst3 Windows.Vst2 Windows.Audio Windows.Window)
set(file_tests Windows.Vst3File Windows.Vst2File)

# The installer (silent install, second install, files in use, uninstall) and
# the portable .zip, made by the same Windows build.
if(MURLANE_WINDOWS_INSTALLER)
    add_test(NAME Windows.Installer
             COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/installer-test.sh" "${MURLANE_WINE}" "${host}"
                     "${MURLANE_WINDOWS_INSTALLER}" "${vst3}" "${vst2}" "${CMAKE_BINARY_DIR}/windows-installer-test")
    add_test(NAME Windows.PortableZip
             COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/check-portable-zip.sh" "${CMAKE_COMMAND}"
                     "${MURLANE_WINDOWS_PORTABLE_ZIP}" "${MURLANE_WINDOWS_VST3_BUNDLE}" "${vst2}")
    list(APPEND wine_tests Windows.Installer)
    list(APPEND file_tests Windows.PortableZip)
else()
    message(STATUS "Windows installer tests skipped: the Windows build in ${MURLANE_WINDOWS_BUILD_DIR} predates the installer (bash scripts/windows-build.sh)")
endif()

set_tests_properties(${wine_tests} PROPERTIES ENVIRONMENT "${wine_environment}")
set(wine_users ${wine_tests})
list(REMOVE_ITEM wine_users Windows.WinePrefix Windows.WineShutdown)
set_tests_properties(${wine_users} PROPERTIES FIXTURES_REQUIRED WinePrefix)
set_tests_properties(${file_tests} ${wine_tests} PROPERTIES LABELS windows)

# The plug-ins for 64-bit Windows, cross-built on Debian with MinGW-w64 and
# Debian's JUCE 7 (JUCE 8 does not support MinGW). Included by the top-level
# CMakeLists.txt when the target system is Windows, before its options and
# before JUCE is found; the settings of the plug-in targets are applied once
# they exist (deferred to the end of the top-level list).
# scripts/windows-build.sh configures and builds such a tree in build-windows/.
#
# What it adds on top of the common build:
#   - Debian's JUCE 7 package, its juceaide running on the build machine
#   - libpng and libjpeg from Debian's sources, zlib from libz-mingw-w64-dev
#   - JUCE features the plug-in does not use turned off
#   - static C++ and GCC runtimes: the files import only Windows system DLLs
#   - the version resource and the module name "Tavrik Murlane.dll" in the
#     export directory of both files, which export only their entry points
#   - the VST2 interface (Debian's fst headers) reachable for the target
#   - the Windows host-test program run under Wine by the Linux test tree
#   - the installer and the portable .zip (packaging/windows/Packages.cmake)

if(MURLANE_JUCE_DIR)
    message(FATAL_ERROR "The Windows build uses Debian's JUCE 7 package: JUCE 8 does not support MinGW. "
                        "Leave MURLANE_JUCE_DIR empty.")
endif()

if(NOT MINGW)
    message(FATAL_ERROR "The Windows build is made with MinGW-w64: use cmake/toolchains/x86_64-w64-mingw32.cmake")
endif()

# The JUCE package of the build machine: its CMake API and its juceaide (a
# program of the build machine) serve the cross build as they are.
if(NOT JUCE_DIR)
    file(GLOB juce_configs /usr/lib/*/cmake/JUCE-7*/JUCEConfig.cmake /usr/lib/cmake/JUCE-7*/JUCEConfig.cmake)
    list(SORT juce_configs)
    list(GET juce_configs -1 juce_config)
    get_filename_component(juce_config_dir "${juce_config}" DIRECTORY)
    set(JUCE_DIR "${juce_config_dir}" CACHE PATH "Debian's JUCE 7 CMake package (of the build machine)")
endif()

# Only the plug-ins are built for Windows (set before the options are
# declared); tests and tools run on the build machine, which also runs the
# Windows host-test program under Wine.
set(MURLANE_BUILD_TESTS OFF CACHE BOOL "Build the tests" FORCE)
set(MURLANE_BUILD_TOOLS OFF CACHE BOOL "Build the renderer and the benchmark" FORCE)

enable_language(RC)

include("${CMAKE_CURRENT_LIST_DIR}/WindowsImageLibs.cmake")

# JUCE features that the plug-in does not use and that are on by default on
# Windows (the common list in MurlaneJuce.cmake covers the rest).
set(MURLANE_JUCE_WINDOWS_CONFIG
    JUCE_USE_WIN_WEBVIEW2=0
    JUCE_DIRECT2D=0
    JUCE_ENABLE_LIVE_CONSTANT_EDITOR=0
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
    JUCE_CATCH_UNHANDLED_EXCEPTIONS=0)

# The VST2 interface: Debian's fst headers, in the folder layout the JUCE
# wrapper includes them from, with the project's completions of them
# (compat/vst2) in the place of fst's own. The folder is on the plug-in's
# include path before compat/vst2, so it must hold the completions itself:
# without them the wrapper would not know the host's soft bypass (44) and
# tail-size query (52) and would call the host under fst's placeholder numbers.
set(MURLANE_VST2_INTERFACE_DIR "${CMAKE_BINARY_DIR}/vst2-headers")
find_path(MURLANE_FST_HEADER_DIR fst.h PATHS /usr/include/pluginterfaces/fst NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
# (Trees made before kept a link to the whole fst folder in vst2-interface/:
# the new folder's name changes the include path, so the wrapper is compiled again.)
set(vst2_headers "${MURLANE_VST2_INTERFACE_DIR}/pluginterfaces/vst2.x")
file(MAKE_DIRECTORY "${vst2_headers}")
file(CREATE_LINK "${MURLANE_FST_HEADER_DIR}" "${MURLANE_VST2_INTERFACE_DIR}/pluginterfaces/fst" SYMBOLIC)
file(GLOB fst_headers "${MURLANE_FST_HEADER_DIR}/*.h")
file(GLOB compat_headers "${PROJECT_SOURCE_DIR}/compat/vst2/pluginterfaces/vst2.x/*.h")
foreach(header IN LISTS fst_headers compat_headers) # compat's last, in the place of fst's
    get_filename_component(name "${header}" NAME)
    file(CREATE_LINK "${header}" "${vst2_headers}/${name}" SYMBOLIC)
endforeach()

# Applied to the plug-in targets once the top-level list has made them.
function(murlane_finish_windows_build)
    target_compile_definitions(murlane_juce_headers INTERFACE ${MURLANE_JUCE_WINDOWS_CONFIG})
    target_include_directories(Murlane PRIVATE "${MURLANE_VST2_INTERFACE_DIR}")
    target_link_libraries(Murlane PRIVATE murlane_windows_image_libs)

    # "16.242" -> 0,0,16,242
    string(REPLACE "." "," file_version_numbers "${MURLANE_FILE_VERSION}")
    set(MURLANE_FILE_VERSION_NUMBERS "0,0,${file_version_numbers}")
    configure_file("${PROJECT_SOURCE_DIR}/plugin/VersionResource.rc.in"
                   "${CMAKE_BINARY_DIR}/generated/VersionResource.rc" @ONLY)

    # Module definition files: the module name of the export directory and
    # the entry points, nothing else.
    set(exports_VST3 GetPluginFactory InitDll ExitDll)
    set(exports_VST VSTPluginMain)

    foreach(format VST3 VST)
        set(def_file "${CMAKE_BINARY_DIR}/generated/Murlane_${format}.def")
        list(JOIN exports_${format} "\n    " exports)
        file(WRITE "${def_file}.in" "LIBRARY \"${MURLANE_MODULE_NAME}\"\nEXPORTS\n    ${exports}\n")
        configure_file("${def_file}.in" "${def_file}" COPYONLY)

        target_sources(Murlane_${format} PRIVATE
            "${CMAKE_BINARY_DIR}/generated/VersionResource.rc"
            "${def_file}")
        # Static runtimes, symbols stripped.
        target_link_options(Murlane_${format} PRIVATE -static -static-libgcc -static-libstdc++ -s)
    endforeach()

    # build-windows/plugins/VST/Tavrik Murlane.dll
    set_target_properties(Murlane_VST PROPERTIES PREFIX "" SUFFIX ".dll")

    set(MURLANE_WINDOWS_VST3_BINARY
        "${MURLANE_PLUGIN_DIR}/VST3/${MURLANE_PLUGIN_NAME}.vst3/Contents/x86_64-win/${MURLANE_PLUGIN_NAME}.vst3")
    set(MURLANE_WINDOWS_VST2_BINARY "${MURLANE_PLUGIN_DIR}/VST/${MURLANE_PLUGIN_NAME}.dll")

    include("${PROJECT_SOURCE_DIR}/packaging/windows/Packages.cmake")
    include("${PROJECT_SOURCE_DIR}/tests/windows/WineHost.cmake" OPTIONAL)

    # Tells the Linux test tree where the results are (read by tests/windows/tests.cmake).
    file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/murlane-windows-build.cmake" CONTENT
         "set(MURLANE_WINDOWS_VST3_BINARY \"${MURLANE_WINDOWS_VST3_BINARY}\")
set(MURLANE_WINDOWS_VST2_BINARY \"${MURLANE_WINDOWS_VST2_BINARY}\")
set(MURLANE_WINDOWS_HOST_TEST \"${MURLANE_WINDOWS_HOST_TEST}\")
set(MURLANE_WINDOWS_VST3_BUNDLE \"${MURLANE_VST3_BUNDLE}\")
set(MURLANE_WINDOWS_INSTALLER \"${MURLANE_WINDOWS_INSTALLER}\")
set(MURLANE_WINDOWS_PORTABLE_ZIP \"${MURLANE_WINDOWS_PORTABLE_ZIP}\")
")
endfunction()

cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL murlane_finish_windows_build)

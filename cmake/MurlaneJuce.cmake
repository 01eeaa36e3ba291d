# Finds JUCE and sets up the pieces every target of the project shares:
#   murlane_juce_headers  - JUCE's module headers and configuration, no code
#   murlane_juce_host     - JUCE compiled for the tools and tests (plug-in
#                           hosting, audio file formats), a static library
#
# The plug-ins compile their own copy of JUCE inside the shared-code target
# that juce_add_plugin creates.

set(MURLANE_JUCE_DIR "" CACHE PATH "A JUCE source tree to build against instead of the installed JUCE package")

if(MURLANE_JUCE_DIR)
    add_subdirectory("${MURLANE_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
    get_directory_property(JUCE_VERSION DIRECTORY "${MURLANE_JUCE_DIR}" DEFINITION JUCE_VERSION)
else()
    find_package(JUCE CONFIG REQUIRED)
endif()

if(NOT JUCE_MODULES_DIR)
    message(FATAL_ERROR "JUCE was found but JUCE_MODULES_DIR is not set")
endif()

message(STATUS "JUCE ${JUCE_VERSION} modules: ${JUCE_MODULES_DIR}")

# Modules present in every JUCE copy of the project.
set(MURLANE_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_formats juce_audio_processors juce_dsp)

# Configuration shared by all JUCE copies. Anything that changes a class layout
# must be the same everywhere, because the system's code is compiled once.
set(MURLANE_JUCE_CONFIG
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=1
    # The VST3 keeps the parameter IDs it has always had (a hash of the JUCE
    # parameter ID, not the VST2 index), so saved automation stays valid.
    # JUCE 8 stops at an #error unless that choice is stated; JUCE 7 knows
    # no such check.
    JUCE_IGNORE_VST3_MISMATCHED_PARAMETER_ID_WARNING=1
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

add_library(murlane_juce_headers INTERFACE)
target_include_directories(murlane_juce_headers SYSTEM INTERFACE "${JUCE_MODULES_DIR}")
target_compile_features(murlane_juce_headers INTERFACE cxx_std_17)
target_compile_definitions(murlane_juce_headers INTERFACE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<IF:$<CONFIG:DEBUG>,DEBUG=1;_DEBUG=1,NDEBUG=1;_NDEBUG=1>
    ${MURLANE_JUCE_CONFIG})
foreach(module IN LISTS MURLANE_JUCE_MODULES)
    target_compile_definitions(murlane_juce_headers INTERFACE JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()

# JUCE for the tools and tests: VST3 hosting (the tests load the built plug-in
# the way a DAW does) and the system's libFLAC. Not made for the
# Windows cross build, which builds the plug-ins only.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(MURLANE_FLAC REQUIRED IMPORTED_TARGET flac)
pkg_check_modules(MURLANE_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib)

add_library(murlane_juce_host STATIC)
set_target_properties(murlane_juce_host PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(murlane_juce_host
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_cryptography
        juce::juce_dsp
        juce::juce_gui_extra
        juce::juce_recommended_config_flags
    PUBLIC
        murlane_juce_headers
        PkgConfig::MURLANE_FLAC
        PkgConfig::MURLANE_IMAGE_LIBS)
# No FLAC of JUCE's: the tests read and write FLAC through libsndfile and
# libFLAC, and JUCE 8 would compile in a copy of libFLAC whose C symbols take
# the place of the system library's inside the same program.
target_compile_definitions(murlane_juce_host PUBLIC
    JUCE_PLUGINHOST_VST3=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_USE_FLAC=0)
# The VST3 SDK headers that come with JUCE, for tests that speak to the plug-in
# directly. JUCE 8.0.11 moved them into its headless processors module.
find_path(MURLANE_VST3_SDK_DIR pluginterfaces/base/ipluginbase.h
    PATHS "${JUCE_MODULES_DIR}/juce_audio_processors_headless/format_types/VST3_SDK"
          "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK"
    NO_DEFAULT_PATH NO_CACHE REQUIRED)
target_include_directories(murlane_juce_host SYSTEM INTERFACE "${MURLANE_VST3_SDK_DIR}")

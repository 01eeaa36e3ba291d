# The Linux formats of the Murlane target: LV2 and the standalone program.
# Included from the top CMakeLists.txt after juce_add_plugin when they are on.
#
# Output:
#   build/plugins/LV2/Tavrik Murlane.lv2/   (library, manifest.ttl, dsp.ttl, ui.ttl)
#   build/plugins/Standalone/murlane

# ------------------------------------------------------------------------------
# LV2. JUCE's LV2 client does the work; our entry (plugin/lv2) stands in
# front of it, so the client's own entry points are built under other names.
# Debian's JUCE takes the URI only from this definition (otherwise it uses the
# plug-in's name); every target of the plug-in sees it.
target_compile_definitions(Murlane PUBLIC JucePlugin_LV2URI="${MURLANE_LV2_URI}")
# JUCE's client is compiled from the build's patched copy of its module, in
# which the plug-in opens no X display until a host shows its window
# (cmake/patches/juce*-lv2-display.patch): headless hosts, such as PipeWire's
# filter chain inside the user's audio daemon, must not become X clients.
murlane_use_patched_lv2_wrapper(Murlane)
# JUCE's client's entry points under the names the front calls them by
# (plugin/lv2/Lv2PortLayout.h). A JUCE whose entry points these no longer
# rename leaves the front's calls undefined, which fails the link below.
set_source_files_properties("${MURLANE_PATCHED_PLUGIN_CLIENT_DIR}/juce_audio_plugin_client_LV2.cpp"
    PROPERTIES COMPILE_DEFINITIONS "lv2_descriptor=murlane_juce_lv2_descriptor;lv2ui_descriptor=murlane_juce_lv2ui_descriptor")
target_sources(Murlane_LV2 PRIVATE
    plugin/lv2/Lv2JuceContract.cpp
    plugin/lv2/Lv2PluginEntry.cpp
    plugin/lv2/Lv2PluginFront.cpp
    plugin/lv2/Lv2PluginState.cpp
    plugin/lv2/Lv2Ports.cpp
    plugin/lv2/Lv2Turtle.cpp
    plugin/lv2/Lv2UiFront.cpp)
target_include_directories(Murlane_LV2 PRIVATE
    "${PROJECT_SOURCE_DIR}"
    "${PROJECT_BINARY_DIR}/generated")
# Undefined names are link errors (JUCE links its plug-ins so as well; the
# check of the entry point names above rests on it).
target_link_options(Murlane_LV2 PRIVATE -Wl,--no-undefined)

# The build reads the Turtle that JUCE's client writes of itself with serd,
# the Turtle reader that comes with JUCE (its LV2 hosting's copy, compiled
# here as it is). Its names stay inside the plug-in (--exclude-libs): a host
# has its own serd.
find_path(MURLANE_JUCE_SERD_DIR src/reader.c
    PATHS "${JUCE_MODULES_DIR}/juce_audio_processors_headless/format_types/LV2_SDK/serd"
          "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/LV2_SDK/serd"
    NO_DEFAULT_PATH NO_CACHE REQUIRED)
add_library(murlane_juce_serd STATIC)
foreach(source base64 byte_source env n3 node reader string system uri writer)
    target_sources(murlane_juce_serd PRIVATE "${MURLANE_JUCE_SERD_DIR}/src/${source}.c")
endforeach()
target_include_directories(murlane_juce_serd SYSTEM PUBLIC "${MURLANE_JUCE_SERD_DIR}")
target_include_directories(murlane_juce_serd PRIVATE "${MURLANE_JUCE_SERD_DIR}/src")
target_compile_definitions(murlane_juce_serd PRIVATE SERD_INTERNAL)
set_target_properties(murlane_juce_serd PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE ON)
target_link_libraries(Murlane_LV2 PRIVATE murlane_juce_serd)
target_link_options(Murlane_LV2 PRIVATE "LINKER:--exclude-libs,$<TARGET_LINKER_FILE_NAME:murlane_juce_serd>")

set(MURLANE_LV2_BUNDLE "${MURLANE_PLUGIN_DIR}/LV2/${MURLANE_PLUGIN_NAME}.lv2")

# ------------------------------------------------------------------------------
# Standalone: JUCE's standalone window around the same processor and editor,
# with audio through ALSA or JACK (JUCE loads the JACK library when it runs,
# so the program starts without it).
target_link_libraries(Murlane PRIVATE juce::juce_audio_utils)
target_compile_definitions(Murlane PUBLIC JUCE_JACK=1 JUCE_ALSA=1)
set_target_properties(Murlane_Standalone PROPERTIES OUTPUT_NAME murlane)
# The application class is ours (plugin/standalone): it saves the settings
# however the program ends, keeps them where the XDG rules say and puts JUCE's
# standalone window in a frame of its own.
target_compile_definitions(Murlane_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
target_sources(Murlane_Standalone PRIVATE
    plugin/standalone/DisplayCheck.cpp
    plugin/standalone/MurlaneStandaloneApp.cpp
    plugin/standalone/MurlaneStandaloneWindow.cpp
    plugin/standalone/StandaloneProcessor.cpp
    plugin/standalone/StandaloneSettings.cpp)
target_include_directories(Murlane_Standalone PRIVATE "${PROJECT_SOURCE_DIR}")
# The noise reduction in front of the chain (the "Reduce room noise" switch).
target_link_libraries(Murlane_Standalone PRIVATE murlane_denoise)

set(MURLANE_STANDALONE_PROGRAM "${MURLANE_PLUGIN_DIR}/Standalone/murlane")

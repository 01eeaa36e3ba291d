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
set_source_files_properties("${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp"
    PROPERTIES COMPILE_DEFINITIONS "lv2_descriptor=murlane_juce_lv2_descriptor;lv2ui_descriptor=murlane_juce_lv2ui_descriptor")
target_sources(Murlane_LV2 PRIVATE
    plugin/lv2/Lv2PluginFront.cpp
    plugin/lv2/Lv2UiFront.cpp
    plugin/lv2/Lv2Turtle.cpp)
target_include_directories(Murlane_LV2 PRIVATE
    "${PROJECT_SOURCE_DIR}"
    "${PROJECT_BINARY_DIR}/generated")

set(MURLANE_LV2_BUNDLE "${MURLANE_PLUGIN_DIR}/LV2/${MURLANE_PLUGIN_NAME}.lv2")

# ------------------------------------------------------------------------------
# Standalone: JUCE's standalone window around the same processor and editor,
# with audio through ALSA or JACK (JUCE loads the JACK library when it runs,
# so the program starts without it).
target_link_libraries(Murlane PRIVATE juce::juce_audio_utils)
target_compile_definitions(Murlane PUBLIC JUCE_JACK=1 JUCE_ALSA=1)
set_target_properties(Murlane_Standalone PROPERTIES OUTPUT_NAME murlane)
# The application class is ours (plugin/standalone): it saves the settings
# however the program ends.
target_compile_definitions(Murlane_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
target_sources(Murlane_Standalone PRIVATE plugin/standalone/MurlaneStandaloneApp.cpp)

set(MURLANE_STANDALONE_PROGRAM "${MURLANE_PLUGIN_DIR}/Standalone/murlane")

# cmake --install: the plug-ins and programs go where Linux hosts and shells
# look for them. The layout follows the prefix when installing:
#
#   the home folder (the default prefix)    any other prefix (/usr, /usr/local, a package)
#   ~/.vst3/Tavrik Murlane.vst3             <prefix>/lib/vst3/Tavrik Murlane.vst3
#   ~/.vst/Tavrik Murlane.so                <prefix>/lib/lxvst/Tavrik Murlane.so
#   ~/.lv2/Tavrik Murlane.lv2               <prefix>/lib/lv2/Tavrik Murlane.lv2
#   ~/.lv2/Tavrik Murlane Denoise.lv2       <prefix>/lib/lv2/Tavrik Murlane Denoise.lv2 (the noise reduction's own)
#   ~/.local/bin/murlane, murlane-render    <prefix>/bin/murlane, murlane-render
#   ~/.local/share/man/man1/*.1.gz          <prefix>/share/man/man1/*.1.gz
#   ~/.local/share/doc/tavrik-murlane       <prefix>/share/doc/tavrik-murlane (copyright, changelog)
#   ~/.local/bin/murlane-mic                <prefix>/bin/murlane-mic
#   ~/.local/share/tavrik-murlane/mic       <prefix>/share/tavrik-murlane/mic (its parts)
#   ~/.local/share/applications, icons      <prefix>/share/applications, icons (the program's menu entry:
#                                           murlane.desktop, hicolor/96x96/apps/murlane.png)
#
# so `cmake --install build` installs for the user and
# `cmake --install build --prefix /usr` where Debian's plug-in packages put theirs.

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND DEFINED ENV{HOME})
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}" CACHE PATH "Install prefix: the home folder installs for the user, anything else (/usr) for the system" FORCE)
endif()

# Other platforms (the Windows cross-build): the two plug-ins under the prefix.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    install(DIRECTORY "${MURLANE_VST3_BUNDLE}" DESTINATION ".vst3" USE_SOURCE_PERMISSIONS)
    install(PROGRAMS "${MURLANE_VST2_BINARY}" DESTINATION ".vst")
    return()
endif()

# Installing copies what was built and builds nothing (so CPack, which runs
# the install, does not first walk the whole build): build the target
# murlane_deliverables (scripts/main.sh does) or everything first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
add_custom_target(murlane_deliverables)
add_dependencies(murlane_deliverables Murlane_VST3 Murlane_VST)

# The layout is chosen by the install script itself, against the prefix it is
# given then (--prefix, CPack), not the one configured.
set(MURLANE_HOME_PREFIX "$ENV{HOME}")
install(CODE "
    string(REGEX REPLACE \"/+$\" \"\" murlane_prefix \"\${CMAKE_INSTALL_PREFIX}\")
    if(NOT \"${MURLANE_HOME_PREFIX}\" STREQUAL \"\" AND murlane_prefix STREQUAL \"${MURLANE_HOME_PREFIX}\")
        set(MURLANE_VST3_DIR .vst3)
        set(MURLANE_VST2_DIR .vst)
        set(MURLANE_LV2_DIR .lv2)
        set(MURLANE_BIN_DIR .local/bin)
        set(MURLANE_MAN_DIR .local/share/man/man1)
        set(MURLANE_DOC_DIR .local/share/doc)
        set(MURLANE_APPLICATIONS_DIR .local/share/applications)
        set(MURLANE_ICON_DIR .local/share/icons/hicolor)
        set(MURLANE_DATA_DIR .local/share)
    else()
        set(MURLANE_VST3_DIR lib/vst3)
        set(MURLANE_VST2_DIR lib/lxvst)
        set(MURLANE_LV2_DIR lib/lv2)
        set(MURLANE_BIN_DIR bin)
        set(MURLANE_MAN_DIR share/man/man1)
        set(MURLANE_DOC_DIR share/doc)
        set(MURLANE_APPLICATIONS_DIR share/applications)
        set(MURLANE_ICON_DIR share/icons/hicolor)
        set(MURLANE_DATA_DIR share)
    endif()
")

# Bundles as built, their binaries through install(TARGETS) so that
# `cmake --install --strip` and the package strip them.
install(DIRECTORY "${MURLANE_VST3_BUNDLE}" DESTINATION "\${MURLANE_VST3_DIR}" USE_SOURCE_PERMISSIONS PATTERN "*.so" EXCLUDE)
install(TARGETS Murlane_VST3 LIBRARY DESTINATION "\${MURLANE_VST3_DIR}/${MURLANE_PLUGIN_NAME}.vst3/Contents/${JUCE_TARGET_ARCHITECTURE}-linux")
install(TARGETS Murlane_VST LIBRARY DESTINATION "\${MURLANE_VST2_DIR}")

if(TARGET Murlane_LV2)
    add_dependencies(murlane_deliverables Murlane_LV2)
    install(DIRECTORY "${MURLANE_LV2_BUNDLE}" DESTINATION "\${MURLANE_LV2_DIR}" USE_SOURCE_PERMISSIONS PATTERN "*.so" EXCLUDE)
    install(TARGETS Murlane_LV2 LIBRARY DESTINATION "\${MURLANE_LV2_DIR}/${MURLANE_PLUGIN_NAME}.lv2")
endif()

# The noise reduction's own LV2 plug-in, beside Murlane's.
if(TARGET murlane_denoise_lv2)
    add_dependencies(murlane_deliverables murlane_denoise_lv2)
    install(DIRECTORY "${MURLANE_DENOISE_LV2_BUNDLE}" DESTINATION "\${MURLANE_LV2_DIR}" USE_SOURCE_PERMISSIONS PATTERN "*.so" EXCLUDE)
    install(TARGETS murlane_denoise_lv2 LIBRARY DESTINATION "\${MURLANE_LV2_DIR}/${MURLANE_DENOISE_LV2_NAME}.lv2")
endif()

set(MURLANE_PROGRAMS "")
if(TARGET Murlane_Standalone)
    list(APPEND MURLANE_PROGRAMS Murlane_Standalone)
endif()
if(TARGET murlane-render)
    list(APPEND MURLANE_PROGRAMS murlane-render)
endif()

if(MURLANE_PROGRAMS)
    add_dependencies(murlane_deliverables ${MURLANE_PROGRAMS})
    install(TARGETS ${MURLANE_PROGRAMS} RUNTIME DESTINATION "\${MURLANE_BIN_DIR}")
endif()

# The standalone program in the desktop's application menus, with its icon
# (the window's knob, packaging/make-icon.py).
if(TARGET Murlane_Standalone)
    set(MURLANE_DESKTOP_FILE "${CMAKE_BINARY_DIR}/packaging/murlane.desktop")
    configure_file(packaging/murlane.desktop.in "${MURLANE_DESKTOP_FILE}" @ONLY)
    install(FILES "${MURLANE_DESKTOP_FILE}" DESTINATION "\${MURLANE_APPLICATIONS_DIR}")
    install(FILES packaging/murlane.png DESTINATION "\${MURLANE_ICON_DIR}/96x96/apps")
endif()

# ------------------------------------------------------------------------------
# The live microphone: murlane-mic and its parts, which turn the microphone
# on for the user who runs it (never for all accounts). Configured into
# build/mic/ in the installed layout, where the command finds its parts as
# installed:
#   bin/murlane-mic
#   share/tavrik-murlane/mic/*.sh
set(MURLANE_MIC_DIR "${CMAKE_BINARY_DIR}/mic")
set(MURLANE_MIC_COMMAND "${MURLANE_MIC_DIR}/bin/murlane-mic")
set(MURLANE_MIC_PARTS "${MURLANE_MIC_DIR}/share/${MURLANE_PACKAGE_NAME}/mic")
configure_file(tools/mic/murlane-mic.in "${MURLANE_MIC_COMMAND}" @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
foreach(part files settings pipewire graph service state)
    configure_file(tools/mic/${part}.sh "${MURLANE_MIC_PARTS}/${part}.sh" COPYONLY)
endforeach()
install(PROGRAMS "${MURLANE_MIC_COMMAND}" DESTINATION "\${MURLANE_BIN_DIR}")
install(DIRECTORY "${MURLANE_MIC_PARTS}" DESTINATION "\${MURLANE_DATA_DIR}/${MURLANE_PACKAGE_NAME}")

# ------------------------------------------------------------------------------
# Manual pages of the programs and of murlane-mic, made by help2man from their
# --help (packaging/man/help-for-man.pl puts it into the layout help2man reads)
# and the sections the help does not hold (packaging/man/<name>.h2m.in).
find_program(MURLANE_HELP2MAN help2man)
find_program(MURLANE_PERL perl)

# The page build/man/<name>.1.gz of a program (a target or a file), added to
# the list MURLANE_MANUAL_PAGES.
function(_murlane_manual_page name summary program)
    set(man_dir "${CMAKE_BINARY_DIR}/man")
    set(help_for_man "${PROJECT_SOURCE_DIR}/packaging/man/help-for-man.pl")
    if(TARGET ${program})
        set(executable "$<TARGET_FILE:${program}>")
    else()
        set(executable "${program}")
    endif()
    # help2man names the page after the program it runs: a stand-in of
    # that name runs the program through help-for-man.pl.
    set(stand_in "${man_dir}/programs/${name}")
    file(GENERATE OUTPUT "${stand_in}"
        CONTENT "#!/bin/sh\nexec \"${MURLANE_PERL}\" \"${help_for_man}\" \"${executable}\" \"$@\"\n"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(include_file "${man_dir}/${name}.h2m")
    configure_file("${PROJECT_SOURCE_DIR}/packaging/man/${name}.h2m.in" "${include_file}" @ONLY)
    set(page "${man_dir}/${name}.1.gz")
    add_custom_command(OUTPUT "${page}"
        COMMAND "${MURLANE_HELP2MAN}" --no-info --version-string=${MURLANE_VERSION} --name=${summary}
                --include=${include_file} --output=${man_dir}/${name}.1 "${stand_in}"
        COMMAND gzip -9nf "${man_dir}/${name}.1"
        DEPENDS ${program} "${include_file}" "${help_for_man}"
        VERBATIM)
    set(MURLANE_MANUAL_PAGES ${MURLANE_MANUAL_PAGES} "${page}" PARENT_SCOPE)
endfunction()

if(MURLANE_HELP2MAN AND MURLANE_PERL)
    set(MURLANE_MANUAL_PAGES "")
    foreach(program IN LISTS MURLANE_PROGRAMS)
        get_target_property(name ${program} OUTPUT_NAME)
        if(NOT name)
            set(name ${program})
        endif()
        if(program STREQUAL "murlane-render")
            set(summary "render audio files through the ${MURLANE_PLUGIN_NAME} voice effect")
        else()
            set(summary "the ${MURLANE_PLUGIN_NAME} voice effect as a live program")
        endif()
        _murlane_manual_page(${name} "${summary}" ${program})
    endforeach()
    _murlane_manual_page(murlane-mic "turn the Murlane Microphone (PipeWire) on and off and set its mode" "${MURLANE_MIC_COMMAND}")
    add_custom_target(murlane_manual_pages ALL DEPENDS ${MURLANE_MANUAL_PAGES})
    add_dependencies(murlane_deliverables murlane_manual_pages)
    install(FILES ${MURLANE_MANUAL_PAGES} DESTINATION "\${MURLANE_MAN_DIR}")
else()
    message(STATUS "help2man or perl not found: the programs and murlane-mic are installed without manual pages")
endif()

# The Debian package (cpack).
include(cmake/MurlanePackage.cmake)

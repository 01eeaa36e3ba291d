# The VST3 and LV2 plug-ins are built on a patched copy of JUCE's plug-in
# client module: the patches in cmake/patches/ (the text at the top of each
# says why) make the VST3 wrapper check every size in a state block a host
# hands back ("vst3-state") and keep the LV2 plug-in from opening an X display
# before a host shows its window ("lv2-display").
#
#   murlane_use_patched_vst3_wrapper(<plug-in target>)
#   murlane_use_patched_lv2_wrapper(<plug-in target>)
#
# copy juce_audio_plugin_client from whichever JUCE the build uses
# (JUCE_MODULES_DIR: Debian's package, MURLANE_JUCE_DIR, a cross build's) into
# the build tree, apply the patches for that JUCE's major version, and compile
# the plug-in's wrapper for that format from the copy. The JUCE on disk is never
# changed. The copy is made again whenever a patch, the JUCE folder or the
# patched files change.

set(MURLANE_JUCE_PATCH_DIR "${CMAKE_CURRENT_LIST_DIR}/patches")

# The version of the JUCE in JUCE_MODULES_DIR, from its own header (JUCE_VERSION
# is not set when JUCE comes in through add_subdirectory).
function(_murlane_juce_modules_version out_var)
    file(STRINGS "${JUCE_MODULES_DIR}/juce_core/system/juce_StandardHeader.h" lines
         REGEX "^#define JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER) ")
    set(parts)

    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^#define [A-Z_]+ +([0-9]+).*$" "\\1" number "${line}")
        list(APPEND parts "${number}")
    endforeach()

    list(JOIN parts "." version)
    set(${out_var} "${version}" PARENT_SCOPE)
endfunction()

# What each patch is for: cmake/patches/juce<major>-<name>.patch.
set(MURLANE_JUCE_PATCHES vst3-state lv2-display)

function(_murlane_patched_plugin_client out_dir)
    _murlane_juce_modules_version(version)
    string(REGEX MATCH "^[0-9]+" major "${version}")
    find_program(MURLANE_PATCH_PROGRAM patch REQUIRED)

    set(patch_files)
    set(targets)
    set(key "${JUCE_MODULES_DIR} ${version}")

    foreach(name IN LISTS MURLANE_JUCE_PATCHES)
        set(patch_file "${MURLANE_JUCE_PATCH_DIR}/juce${major}-${name}.patch")

        if(NOT EXISTS "${patch_file}")
            message(FATAL_ERROR "No ${name} patch for JUCE ${version} in ${JUCE_MODULES_DIR} (looked for ${patch_file})")
        endif()

        set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
        list(APPEND patch_files "${patch_file}")

        # The files the patch changes, from its "+++ b/<path>" lines.
        file(STRINGS "${patch_file}" changed REGEX "^\\+\\+\\+ b/")
        list(TRANSFORM changed REPLACE "^\\+\\+\\+ b/([^\t]*).*$" "\\1")
        list(APPEND targets ${changed})

        file(SHA256 "${patch_file}" hash)
        string(APPEND key " ${hash}")
    endforeach()

    list(REMOVE_DUPLICATES targets)

    foreach(target IN LISTS targets)
        file(SHA256 "${JUCE_MODULES_DIR}/${target}" hash)
        string(APPEND key " ${hash}")
    endforeach()

    set(root "${CMAKE_BINARY_DIR}/juce-patched")
    set(stamp "${root}/patched.stamp")

    if(EXISTS "${stamp}")
        file(READ "${stamp}" previous)
    endif()

    if(NOT previous STREQUAL key)
        list(JOIN MURLANE_JUCE_PATCHES ", " names)
        message(STATUS "Patching a copy of JUCE ${version}'s juce_audio_plugin_client (${names})")
        file(REMOVE_RECURSE "${root}")
        file(COPY "${JUCE_MODULES_DIR}/juce_audio_plugin_client" DESTINATION "${root}")

        # JUCE's sources have Windows line ends; the patch has Unix ones.
        foreach(target IN LISTS targets)
            file(READ "${root}/${target}" content)
            string(REPLACE "\r\n" "\n" content "${content}")
            file(WRITE "${root}/${target}" "${content}")
        endforeach()

        foreach(patch_file IN LISTS patch_files)
            execute_process(
                COMMAND "${MURLANE_PATCH_PROGRAM}" -p1 --forward --fuzz=0 --no-backup-if-mismatch -d "${root}" -i "${patch_file}"
                RESULT_VARIABLE result
                OUTPUT_VARIABLE output
                ERROR_VARIABLE output)

            if(NOT result EQUAL 0)
                message(FATAL_ERROR "${patch_file} does not apply to JUCE ${version} in ${JUCE_MODULES_DIR}:\n${output}")
            endif()
        endforeach()

        file(WRITE "${stamp}" "${key}")
    endif()

    set(${out_dir} "${root}" PARENT_SCOPE)
endfunction()

# Compiles the wrapper of one format (VST3, LV2) of the plug-in target from
# the patched copy; sets out_root to the copy's root.
function(_murlane_use_patched_wrapper format plugin_target out_root)
    _murlane_patched_plugin_client(root)

    # The wrapper's sources, as JUCE's module support listed them, now from the copy.
    get_target_property(sources juce_audio_plugin_client_${format} INTERFACE_SOURCES)
    set(original "${JUCE_MODULES_DIR}/juce_audio_plugin_client/")
    string(LENGTH "${original}" length)
    set(redirected)
    set(moved 0)

    foreach(source IN LISTS sources)
        string(FIND "${source}" "${original}" at)
        string(FIND "${source}" "${root}/" alreadyMoved)

        if(at EQUAL 0)
            string(SUBSTRING "${source}" ${length} -1 relative)
            set(source "${root}/juce_audio_plugin_client/${relative}")
        endif()

        if(at EQUAL 0 OR alreadyMoved EQUAL 0)
            math(EXPR moved "${moved} + 1")
        endif()

        list(APPEND redirected "${source}")
    endforeach()

    if(moved EQUAL 0)
        message(FATAL_ERROR "JUCE's ${format} wrapper target lists no sources under ${original}")
    endif()

    set_property(TARGET juce_audio_plugin_client_${format} PROPERTY INTERFACE_SOURCES "${redirected}")

    # The module's own headers from the copy as well, so that one translation
    # unit never sees two files of the same name.
    target_include_directories(${plugin_target}_${format} BEFORE PRIVATE "${root}")
    set(${out_root} "${root}" PARENT_SCOPE)
endfunction()

function(murlane_use_patched_vst3_wrapper plugin_target)
    _murlane_use_patched_wrapper(VST3 ${plugin_target} root)
endfunction()

# Also sets MURLANE_PATCHED_PLUGIN_CLIENT_DIR in the caller: the copy's
# juce_audio_plugin_client folder, whose files the wrapper is compiled from.
function(murlane_use_patched_lv2_wrapper plugin_target)
    _murlane_use_patched_wrapper(LV2 ${plugin_target} root)
    set(MURLANE_PATCHED_PLUGIN_CLIENT_DIR "${root}/juce_audio_plugin_client" PARENT_SCOPE)
endfunction()

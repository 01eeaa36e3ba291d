# Installing and the Debian package: cmake --install's layouts; the package
# built with CPack, checked with lintian (when installed), unpacked into a
# scratch root, the plug-ins and programs used from there.
find_program(MURLANE_DPKG_DEB dpkg-deb)
if(TARGET Murlane_LV2 AND TARGET murlane-render AND MURLANE_DPKG_DEB AND MURLANE_LILV_FOUND)
    # Built once for all the package tests, into build/package-test.
    set(MURLANE_TEST_PACKAGE_DIR "${PROJECT_BINARY_DIR}/package-test")
    add_test(NAME murlane_package_build
        COMMAND "${CMAKE_COMMAND}" -D "CPACK=${CMAKE_CPACK_COMMAND}" -D "CONFIG=${PROJECT_BINARY_DIR}/CPackConfig.cmake"
                -D "OUTPUT=${MURLANE_TEST_PACKAGE_DIR}" -P "${CMAKE_CURRENT_SOURCE_DIR}/package/BuildPackage.cmake")
    set_tests_properties(murlane_package_build PROPERTIES FIXTURES_SETUP murlane_package LABELS package)

    murlane_add_test(murlane_package_tests
        SOURCES
            package/PackageTest.cpp
            host/HostTestSupport.cpp
            support/Lv2Host.cpp
            ${murlane_vst2_host_sources}
        LIBS PkgConfig::MURLANE_LILV ${CMAKE_DL_LIBS}
        LABELS package
        PROPERTIES FIXTURES_REQUIRED murlane_package)
    target_compile_options(murlane_package_tests PRIVATE -Wno-cpp)
    target_compile_definitions(murlane_package_tests PRIVATE
        MURLANE_TEST_PACKAGE_DIR="${MURLANE_TEST_PACKAGE_DIR}"
        MURLANE_CMAKE="${CMAKE_COMMAND}"
        MURLANE_VERSION="${MURLANE_VERSION}"
        MURLANE_HOME_PREFIX="${MURLANE_HOME_PREFIX}")
    # The package takes everything the build makes.
    add_dependencies(murlane_package_tests Murlane_VST3 Murlane_VST Murlane_LV2 murlane_denoise_lv2 Murlane_Standalone murlane-render)
endif()

# The manual pages against the programs' --help (check-manual-page.sh).
if(TARGET murlane_manual_pages)
    function(_murlane_manual_page_test name executable)
        add_test(NAME murlane_manual_page_${name}
            COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/package/check-manual-page.sh"
                    "${PROJECT_BINARY_DIR}/man/${name}.1.gz" "${executable}" "${MURLANE_VERSION}")
        set_tests_properties(murlane_manual_page_${name} PROPERTIES LABELS package TIMEOUT 60)
    endfunction()
    foreach(program IN ITEMS Murlane_Standalone murlane-render)
        if(NOT TARGET ${program})
            continue()
        endif()
        get_target_property(name ${program} OUTPUT_NAME)
        if(NOT name)
            set(name ${program})
        endif()
        _murlane_manual_page_test(${name} "$<TARGET_FILE:${program}>")
    endforeach()
    _murlane_manual_page_test(murlane-mic "${MURLANE_MIC_COMMAND}")
endif()

# The program's desktop entry, as the desktop's menus read it.
find_program(MURLANE_DESKTOP_FILE_VALIDATE desktop-file-validate)
if(MURLANE_DESKTOP_FILE AND MURLANE_DESKTOP_FILE_VALIDATE)
    add_test(NAME murlane_desktop_entry COMMAND "${MURLANE_DESKTOP_FILE_VALIDATE}" "${MURLANE_DESKTOP_FILE}")
    # It fails only on errors: its warnings fail the test too.
    set_tests_properties(murlane_desktop_entry PROPERTIES LABELS package TIMEOUT 60 FAIL_REGULAR_EXPRESSION "error|warning")
endif()

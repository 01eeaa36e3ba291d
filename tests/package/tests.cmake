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
            support/Vst2Host.cpp
        LIBS PkgConfig::MURLANE_LILV ${CMAKE_DL_LIBS}
        LABELS package
        PROPERTIES FIXTURES_REQUIRED murlane_package)
    target_compile_options(murlane_package_tests PRIVATE -Wno-cpp)
    target_compile_definitions(murlane_package_tests PRIVATE
        MURLANE_TEST_PACKAGE_DIR="${MURLANE_TEST_PACKAGE_DIR}"
        MURLANE_CMAKE="${CMAKE_COMMAND}"
        MURLANE_HOME_PREFIX="${MURLANE_HOME_PREFIX}")
    # The package takes everything the build makes.
    add_dependencies(murlane_package_tests Murlane_VST3 Murlane_VST Murlane_LV2 Murlane_Standalone murlane-render)
endif()

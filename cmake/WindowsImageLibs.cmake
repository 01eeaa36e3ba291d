# libpng and libjpeg for the Windows target, built from Debian's own source
# packages. Debian's JUCE has its bundled copies removed, and Debian ships
# neither library for MinGW. The sources are fetched once with `apt-get source`
# (scripts/fetch-debian-source.sh) into the build tree and built static with
# the same cross toolchain; only the library targets are built, without SIMD
# assembly (no nasm needed) and without tools or tests.
#
# Defines the interface target murlane_windows_image_libs: headers (including
# libjpeg's internal jpegint.h, which JUCE's JPEG loader reads), both static
# libraries and zlib's, in link order.

include(ExternalProject)

set(MURLANE_DEBIAN_SOURCES "${CMAKE_BINARY_DIR}/debian-sources")
set(MURLANE_IMAGE_LIBS_PREFIX "${CMAKE_BINARY_DIR}/image-libs")
set(image_include "${MURLANE_IMAGE_LIBS_PREFIX}/include")
set(image_lib "${MURLANE_IMAGE_LIBS_PREFIX}/lib")
file(MAKE_DIRECTORY "${image_include}" "${image_lib}")

foreach(package libpng1.6 libjpeg-turbo)
    execute_process(
        COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/fetch-debian-source.sh" "${package}" "${MURLANE_DEBIAN_SOURCES}"
        RESULT_VARIABLE fetch_result)
    if(NOT fetch_result EQUAL 0)
        message(FATAL_ERROR "Could not fetch Debian's source package ${package} (see above)")
    endif()
endforeach()

# zlib for the target: Debian's libz-mingw-w64-dev.
find_library(MURLANE_MINGW_ZLIB NAMES libz.a REQUIRED)
find_path(MURLANE_MINGW_ZLIB_INCLUDE zlib.h REQUIRED)

set(common_args
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=${MURLANE_IMAGE_LIBS_PREFIX}
    -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER})

ExternalProject_Add(murlane_libjpeg_build
    SOURCE_DIR "${MURLANE_DEBIAN_SOURCES}/libjpeg-turbo"
    BINARY_DIR "${CMAKE_BINARY_DIR}/image-libs-build/libjpeg"
    CMAKE_ARGS ${common_args}
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
    BUILD_COMMAND "${CMAKE_COMMAND}" --build <BINARY_DIR> --target jpeg-static
    INSTALL_COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=<SOURCE_DIR> -DBINARY_DIR=<BINARY_DIR>
        -DINCLUDE_DIR=${image_include} -DLIB_DIR=${image_lib} -P "${CMAKE_CURRENT_LIST_DIR}/InstallJpegForJuce.cmake"
    BUILD_BYPRODUCTS "${image_lib}/libjpeg.a"
    UPDATE_COMMAND ""
    LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)

ExternalProject_Add(murlane_libpng_build
    SOURCE_DIR "${MURLANE_DEBIAN_SOURCES}/libpng1.6"
    BINARY_DIR "${CMAKE_BINARY_DIR}/image-libs-build/libpng"
    CMAKE_ARGS ${common_args}
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF
        -DZLIB_LIBRARY=${MURLANE_MINGW_ZLIB} -DZLIB_INCLUDE_DIR=${MURLANE_MINGW_ZLIB_INCLUDE}
    BUILD_COMMAND "${CMAKE_COMMAND}" --build <BINARY_DIR> --target png_static
    INSTALL_COMMAND "${CMAKE_COMMAND}" -E copy <BINARY_DIR>/libpng16.a "${image_lib}/libpng.a"
        COMMAND "${CMAKE_COMMAND}" -E copy <BINARY_DIR>/pnglibconf.h <SOURCE_DIR>/png.h <SOURCE_DIR>/pngconf.h
            "${image_include}/"
    BUILD_BYPRODUCTS "${image_lib}/libpng.a"
    UPDATE_COMMAND ""
    LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)

add_library(murlane_windows_image_libs INTERFACE)
add_dependencies(murlane_windows_image_libs murlane_libjpeg_build murlane_libpng_build)
# zlib.h is in the cross compiler's own include folder already.
target_include_directories(murlane_windows_image_libs SYSTEM INTERFACE "${image_include}")
target_link_libraries(murlane_windows_image_libs INTERFACE
    "${image_lib}/libpng.a" "${image_lib}/libjpeg.a" "${MURLANE_MINGW_ZLIB}")

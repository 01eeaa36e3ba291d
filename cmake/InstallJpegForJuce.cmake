# Installs the headers and the static library of libjpeg for the Windows
# build (run in script mode by WindowsImageLibs.cmake after libjpeg is built):
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DINCLUDE_DIR=... -DLIB_DIR=... -P InstallJpegForJuce.cmake
#
# JUCE's JPEG loader includes jpeglib.h inside a namespace of its own and, on
# MinGW, expects the type `boolean` to be declared in that namespace. The
# Windows jconfig.h declares it only when Windows' rpcndr.h has not been read
# (which JUCE always has), so the installed copy declares it unconditionally:
# the same type, unsigned char, as rpcndr.h and as the library was built with.

file(COPY "${BINARY_DIR}/libjpeg.a" DESTINATION "${LIB_DIR}")
file(COPY "${SOURCE_DIR}/jpeglib.h" "${SOURCE_DIR}/jmorecfg.h" "${SOURCE_DIR}/jerror.h" "${SOURCE_DIR}/jpegint.h"
     DESTINATION "${INCLUDE_DIR}")

file(READ "${BINARY_DIR}/jconfig.h" config)
string(REGEX REPLACE "#ifndef __RPCNDR_H__[^\n]*\ntypedef unsigned char boolean;\n#endif"
                     "typedef unsigned char boolean;" adjusted "${config}")

if(adjusted STREQUAL config)
    message(FATAL_ERROR "libjpeg's jconfig.h does not declare boolean as expected: ${BINARY_DIR}/jconfig.h")
endif()

file(WRITE "${INCLUDE_DIR}/jconfig.h" "${adjusted}")

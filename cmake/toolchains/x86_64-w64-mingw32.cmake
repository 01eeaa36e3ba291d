# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# model: g++-mingw-w64-x86-64-posix; the win32 model lacks std::thread).
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
# scripts/windows-build.sh does this with the right options.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MURLANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${MURLANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MURLANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${MURLANE_MINGW_TRIPLE}-windres)
set(CMAKE_AR           ${MURLANE_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB       ${MURLANE_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "Archive indexer")
set(CMAKE_OBJDUMP      ${MURLANE_MINGW_TRIPLE}-objdump CACHE FILEPATH "Object dumper")

# Headers and libraries of the target (zlib from libz-mingw-w64-dev lives here);
# programs such as juceaide and the shell tools come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${MURLANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Try-compiles link executables: link them like the real targets, without a
# runtime DLL, so that anything they run under Wine finds what it needs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

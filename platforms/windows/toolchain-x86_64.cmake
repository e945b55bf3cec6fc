# Debian's MinGW-w64 cross compilers for x86_64 Windows. The posix thread model is required:
# the win32 one has no std::mutex or std::thread, which the framework uses.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(CANTORIA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CANTORIA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CANTORIA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CANTORIA_MINGW_TRIPLE}-windres)

# Look for libraries and headers in the MinGW sysroot and in our own per-target prefix
# (static libpng and libjpeg), never in the build machine's own folders.
set(CMAKE_FIND_ROOT_PATH /usr/${CANTORIA_MINGW_TRIPLE} ${CANTORIA_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

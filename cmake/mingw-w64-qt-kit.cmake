# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads) and
# the shared C++ runtime: the Qt kit for Windows is built with this file, and
# the window links that kit, so the Qt DLLs and the programs share one
# libstdc++-6.dll, libgcc_s_seh-1.dll and libwinpthread-1.dll beside them.
# scripts/windows-kit.sh copies this file into the kit, whose qt-cmake loads
# it again for the programs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

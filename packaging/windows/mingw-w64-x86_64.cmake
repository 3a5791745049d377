# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the posix threads
# variant: the standard library's threads and mutexes need it). The libraries
# built from Debian's sources by scripts/windows.sh lie in PUFFY_WINDOWS_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-gcc-ar-posix)
set(CMAKE_RANLIB x86_64-w64-mingw32-gcc-ranlib-posix)
set(CMAKE_STRIP x86_64-w64-mingw32-strip)

# The prefix passes to the compiler checks of try_compile too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PUFFY_WINDOWS_PREFIX)
if(NOT PUFFY_WINDOWS_PREFIX AND DEFINED ENV{PUFFY_WINDOWS_PREFIX})
  set(PUFFY_WINDOWS_PREFIX "$ENV{PUFFY_WINDOWS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${PUFFY_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config finds only the prefix's libraries, never the build machine's.
if(PUFFY_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${PUFFY_WINDOWS_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
# Test programs run under Wine.
find_program(PUFFY_WINE NAMES wine wine64)
if(PUFFY_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PUFFY_WINE})
endif()

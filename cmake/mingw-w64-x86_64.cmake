# Cross-compiling VANE for 64-bit Windows with Debian's MinGW-w64 (the
# POSIX-threads variant, which GoogleTest needs). The test programs run
# under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VANE_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VANE_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VANE_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${VANE_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VANE_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's wine64 puts its loader outside PATH.
find_program(VANE_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib/wine64 /usr/bin NO_CMAKE_FIND_ROOT_PATH)
if(VANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VANE_WINE})
endif()

# Cross-builds for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads
# flavour, which Qt's threads need). Used both for the Qt and libmicrohttpd
# that scripts/windows.sh builds and for the calculator itself; their install
# prefixes come in CALCULADORA_WINDOWS_PREFIXES, so that nothing of the
# Linux system (its libraries, headers or CMake packages) can be found.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(calc_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${calc_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${calc_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${calc_mingw}-windres)

# Passed on to try_compile() projects, which read the toolchain file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CALCULADORA_WINDOWS_PREFIXES)
set(CMAKE_FIND_ROOT_PATH /usr/${calc_mingw} ${CALCULADORA_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest and the build's own helper programs run what they built under Wine.
find_program(CALCULADORA_WINE NAMES wine64 wine)
if(CALCULADORA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CALCULADORA_WINE})
endif()

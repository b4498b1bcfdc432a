# Cross-build for Windows x64 with Debian's mingw-w64 (GCC with POSIX threads, so that std::thread
# and the other standard threading types work). The programs are linked statically with the
# compiler's runtime (libgcc, libstdc++, winpthread), so each .exe runs on its own, without DLLs
# beside it. Test programs run under Wine, in a Wine prefix of their own outside the repository.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUORVANE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORVANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORVANE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORVANE_MINGW_TRIPLET}-windres)

# Libraries, headers and packages only from the Windows sysroot; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QUORVANE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config would hand out the build machine's Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${QUORVANE_MINGW_TRIPLET}/lib/pkgconfig)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine runs the tests (CTest and GoogleTest's discovery both go through the emulator), quietly,
# without the offers to install Mono and Gecko, in a prefix of the project's own.
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(QUORVANE_CACHE_DIR "$ENV{XDG_CACHE_HOME}/quorvane")
else()
    set(QUORVANE_CACHE_DIR "$ENV{HOME}/.cache/quorvane")
endif()
set(QUORVANE_WINEPREFIX "${QUORVANE_CACHE_DIR}/wine-x64")
set(QUORVANE_WINE_ENVIRONMENT
    WINEPREFIX=${QUORVANE_WINEPREFIX} WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env ${QUORVANE_WINE_ENVIRONMENT} wine)

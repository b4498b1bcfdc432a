# The toolchain for building Qt itself for Windows x64: the project's, except that Qt's libraries
# and programs use the compiler's runtime as DLLs (libstdc++, libgcc, winpthread), as Qt's own
# mingw builds do, so that every module shares one runtime.
include("${CMAKE_CURRENT_LIST_DIR}/MingwW64Toolchain.cmake")
set(CMAKE_EXE_LINKER_FLAGS_INIT "")
unset(CMAKE_CROSSCOMPILING_EMULATOR)

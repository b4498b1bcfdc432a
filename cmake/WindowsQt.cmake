# Qt for the Windows editor: the build that scripts/build-windows-qt.sh makes once per machine in
# the cache outside the repository, with the build machine's Qt programs (moc, uic, rcc) of the
# same version.
#
# Without that build the editor cannot be made: configuring then fails and says how to make it.
# When the environment variable QUORVANE_WINDOWS_EDITOR is "left-out" (scripts/test.sh sets it
# when told not to build Qt), the editor, its tests and its files are left out of this build
# instead, and the configure output says so.
set(QUORVANE_WINDOWS_QT_DIR "${QUORVANE_CACHE_DIR}/qt6-windows-x64" CACHE PATH
    "Qt for Windows x64, as scripts/build-windows-qt.sh builds it")
if(QUORVANE_BUILD_EDITOR AND NOT EXISTS "${QUORVANE_WINDOWS_QT_DIR}/.quorvane-build")
    if("$ENV{QUORVANE_WINDOWS_EDITOR}" STREQUAL "left-out")
        message(WARNING "Left out of this build: the Windows editor, its form tests and its "
                        "part of the installer (the setup and the zip hold the tool alone), "
                        "because Qt for Windows is not built in "
                        "${QUORVANE_WINDOWS_QT_DIR} (scripts/build-windows-qt.sh builds it, "
                        "about 45 minutes on two cores).")
        set(QUORVANE_BUILD_EDITOR OFF)
    else()
        message(FATAL_ERROR "Qt for Windows is not built in ${QUORVANE_WINDOWS_QT_DIR}: run "
                            "scripts/build-windows-qt.sh (about 45 minutes on two cores), or "
                            "configure with -DQUORVANE_BUILD_EDITOR=OFF.")
    endif()
endif()
if(QUORVANE_BUILD_EDITOR)
    list(APPEND CMAKE_FIND_ROOT_PATH "${QUORVANE_WINDOWS_QT_DIR}")
    list(APPEND CMAKE_PREFIX_PATH "${QUORVANE_WINDOWS_QT_DIR}")
    set(QT_HOST_PATH /usr)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()

# The programs built with Qt use the compiler's runtime as DLLs, as Qt's own libraries do (the
# project's other programs link it statically): where each of those DLLs is, and the Wine search
# path that finds them and Qt's libraries when such a program runs from the build folder.
if(QUORVANE_BUILD_EDITOR)
    set(QUORVANE_WINDOWS_RUNTIME_DLLS)
    set(runtime_dirs "${QUORVANE_WINDOWS_QT_DIR}/bin")
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                        OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
        get_filename_component(dll_path "${dll_path}" REALPATH)
        if(NOT EXISTS "${dll_path}")
            message(FATAL_ERROR "The compiler's ${dll} was not found")
        endif()
        list(APPEND QUORVANE_WINDOWS_RUNTIME_DLLS "${dll_path}")
        get_filename_component(dll_dir "${dll_path}" DIRECTORY)
        list(APPEND runtime_dirs "${dll_dir}")
    endforeach()
    list(REMOVE_DUPLICATES runtime_dirs)
    list(TRANSFORM runtime_dirs PREPEND "Z:")
    string(JOIN ";" QUORVANE_WINDOWS_WINEPATH ${runtime_dirs})
endif()

# Links the programs of the calling folder with the compiler's runtime as DLLs: the toolchain's
# -static is left out there.
macro(quorvane_use_shared_runtime)
    string(REPLACE "-static" "" CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS}")
endmacro()

# The Windows setup program and zip: `cmake --build build/windows --target installer` installs the
# programs into the install tree (CMAKE_INSTALL_PREFIX, as `cmake --install` does), then packs
# every file of that tree into quorvane-setup-VERSION-x64.exe (NSIS, installer/quorvane.nsi) and
# quorvane-VERSION-x64.zip (the files under one folder quorvane-VERSION-x64/), both in the build
# folder. Whatever the tree holds goes into both, so new files need no change here; a file that
# an older build left in the tree goes too.
find_program(QUORVANE_MAKENSIS makensis)
if(NOT QUORVANE_MAKENSIS)
    message(WARNING "makensis (Debian's nsis) is missing: no installer target")
    return()
endif()

set(QUORVANE_PACKAGE_BASENAME quorvane-${PROJECT_VERSION}-x64)
set(QUORVANE_SETUP "${CMAKE_BINARY_DIR}/quorvane-setup-${PROJECT_VERSION}-x64.exe")
set(QUORVANE_ZIP "${CMAKE_BINARY_DIR}/${QUORVANE_PACKAGE_BASENAME}.zip")
set(QUORVANE_INSTALLER_WORK_DIR "${CMAKE_BINARY_DIR}/installer")
set(zip_stage "${QUORVANE_INSTALLER_WORK_DIR}/zip")

add_custom_target(installer
    COMMAND "${CMAKE_COMMAND}" --install "${CMAKE_BINARY_DIR}" --strip
    COMMAND "${CMAKE_COMMAND}" -DTREE=${CMAKE_INSTALL_PREFIX}
            -DOUTPUT_DIR=${QUORVANE_INSTALLER_WORK_DIR}
            -P "${CMAKE_CURRENT_LIST_DIR}/WindowsInstallerContents.cmake"
    COMMAND "${QUORVANE_MAKENSIS}" -V2 -DVERSION=${PROJECT_VERSION}
            -DINSTALL_TREE=${CMAKE_INSTALL_PREFIX}
            -DCONTENTS=${QUORVANE_INSTALLER_WORK_DIR}/contents.nsh -DOUTFILE=${QUORVANE_SETUP}
            "${PROJECT_SOURCE_DIR}/installer/quorvane.nsi"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${zip_stage}" "${QUORVANE_ZIP}"
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${CMAKE_INSTALL_PREFIX}"
            "${zip_stage}/${QUORVANE_PACKAGE_BASENAME}"
    COMMAND "${CMAKE_COMMAND}" -E chdir "${zip_stage}" "${CMAKE_COMMAND}" -E tar cf
            "${QUORVANE_ZIP}" --format=zip "${QUORVANE_PACKAGE_BASENAME}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${zip_stage}"
    BYPRODUCTS "${QUORVANE_SETUP}" "${QUORVANE_ZIP}"
    COMMENT "Packing ${CMAKE_INSTALL_PREFIX} into the setup program and the zip"
    VERBATIM)

# `cmake --install` copies what the build made and builds nothing itself, so the installer waits,
# as the install target does, for everything the default build makes: then no program in it is
# older than its sources. The targets are collected once the whole project is read.
function(quorvane_installer_depends_on_default_build directory)
    get_property(excluded DIRECTORY "${directory}" PROPERTY EXCLUDE_FROM_ALL)
    if(excluded)
        return()
    endif()
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
        if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT excluded AND NOT target STREQUAL "installer")
            add_dependencies(installer ${target})
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        quorvane_installer_depends_on_default_build("${subdirectory}")
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}"
               CALL quorvane_installer_depends_on_default_build "${PROJECT_SOURCE_DIR}")

if(QUORVANE_BUILD_TESTS)
    add_subdirectory(tests/installer)
endif()

# Installation and the Debian package: the editor with its manuals, icon and desktop entry, the
# command-line tool (installed by src/cli), the board simulator, and their manual pages.
include(GNUInstallDirs)

if(TARGET quorvane-board-sim)
    install(TARGETS quorvane-board-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(TARGET quorvane-editor)
    # The editor opens its manuals from its own folder, so the program and the PDFs share a
    # private folder; the command in the search path is a link to the program.
    set(editor_dir ${CMAKE_INSTALL_LIBDIR}/quorvane)
    install(TARGETS quorvane-editor RUNTIME DESTINATION ${editor_dir})

    get_directory_property(manual_pdfs DIRECTORY ${PROJECT_SOURCE_DIR}/src/app
                           DEFINITION QUORVANE_MANUAL_PDFS)
    if(TARGET quorvane-manuals AND manual_pdfs)
        install(FILES ${manual_pdfs} DESTINATION ${editor_dir})
    else()
        message(WARNING "The manuals are not built; the package will lack them")
    endif()

    file(RELATIVE_PATH editor_from_bin /${CMAKE_INSTALL_BINDIR}
         /${editor_dir}/quorvane-editor)
    set(editor_link ${CMAKE_CURRENT_BINARY_DIR}/packaging/quorvane-editor)
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging)
    file(CREATE_LINK ${editor_from_bin} ${editor_link} SYMBOLIC)
    install(FILES ${editor_link} DESTINATION ${CMAKE_INSTALL_BINDIR})

    install(FILES ${PROJECT_SOURCE_DIR}/resources/icon.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
            RENAME quorvane-editor.svg)

    set(desktop_entry ${CMAKE_CURRENT_BINARY_DIR}/packaging/quorvane-editor.desktop)
    file(WRITE ${desktop_entry} [=[
[Desktop Entry]
Type=Application
Name=Quorvane Editor
GenericName=Synthesizer Editor
Comment=Edit the settings, DAC assignments, sequences and firmware of the Quorvane board in the Halvorn
Exec=quorvane-editor
Icon=quorvane-editor
Terminal=false
Categories=AudioVideo;Audio;Midi;
Keywords=MIDI;SysEx;Halvorn;synthesizer;
]=])
    install(FILES ${desktop_entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()

# The project's address, not a person's: it stays valid as maintainers come and go.
set(QUORVANE_PACKAGE_MAINTAINER "Quorvane editor developers <maintainers@quorvane.org>")
set(QUORVANE_PACKAGE_NAME quorvane)
# The Debian revision marks the packaging of one release; the changelog names the whole version.
set(QUORVANE_PACKAGE_RELEASE 1)
set(QUORVANE_PACKAGE_VERSION ${PROJECT_VERSION}-${QUORVANE_PACKAGE_RELEASE})
include(${CMAKE_CURRENT_LIST_DIR}/InstalledDocs.cmake)

# Debian's checker expects the first changelog entry of a package to close the bug that asked
# for it in Debian's archive; this package is distributed by the project itself, with no such bug.
set(lintian_overrides ${CMAKE_CURRENT_BINARY_DIR}/packaging/lintian-overrides)
file(WRITE ${lintian_overrides} "${QUORVANE_PACKAGE_NAME}: initial-upload-closes-no-bugs\n")
install(FILES ${lintian_overrides} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${QUORVANE_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QUORVANE_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(CPACK_PACKAGE_CONTACT "${QUORVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QUORVANE_PACKAGE_RELEASE})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Editor and command-line tool for the Quorvane board of the Halvorn synthesizer")
# Written line by line: each line of the extended description stays within 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Reads and writes the board's settings and DAC assignments, backs up and\n"
    "restores its two sequences and upgrades its firmware over MIDI, from a\n"
    "desktop editor or from a shell (quorvane-cli). Includes a simulated board\n"
    "on virtual MIDI ports.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# Libraries the programs link (Qt, RtMidi, JACK and ALSA) are found by
# dpkg-shlibdeps; the Qt platform plugins are loaded at run time and must be named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET quorvane-editor)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")
include(CPack)

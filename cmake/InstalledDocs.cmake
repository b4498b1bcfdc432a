# The documents installed beside the programs: the manual pages, and the package's copyright
# and changelog in the forms Debian asks for. The caller sets QUORVANE_PACKAGE_NAME,
# QUORVANE_PACKAGE_VERSION and QUORVANE_PACKAGE_MAINTAINER.
find_program(QUORVANE_GZIP gzip REQUIRED)

set(docs_dir ${CMAKE_CURRENT_BINARY_DIR}/packaging/docs)
file(MAKE_DIRECTORY ${docs_dir})

# Compressed at build time, without name or time stamp (-n), so that the same sources give
# the same package.
set(compressed_docs)
function(quorvane_compressed_doc source name)
    set(plain ${docs_dir}/${name})
    add_custom_command(
        OUTPUT ${plain}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
        COMMAND ${QUORVANE_GZIP} -9nf ${plain}
        DEPENDS ${source}
        COMMENT "Compressing ${name}"
        VERBATIM)
    set(compressed_docs ${compressed_docs} ${plain}.gz PARENT_SCOPE)
endfunction()

foreach(program quorvane-editor quorvane-cli quorvane-board-sim)
    quorvane_compressed_doc(${PROJECT_SOURCE_DIR}/docs/man/${program}.1 ${program}.1)
    install(FILES ${docs_dir}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The changelog holds one entry, for the version being packaged; its date is the configure
# time, or SOURCE_DATE_EPOCH when that is set.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.Debian)
file(WRITE ${changelog}
     "${QUORVANE_PACKAGE_NAME} (${QUORVANE_PACKAGE_VERSION}) unstable; urgency=medium\n"
     "\n"
     "  * Release ${PROJECT_VERSION}: quorvane-editor, quorvane-cli and quorvane-board-sim.\n"
     "\n"
     " -- ${QUORVANE_PACKAGE_MAINTAINER}  ${changelog_date}\n")
quorvane_compressed_doc(${changelog} changelog.Debian)

# The copyright file in Debian's machine-readable format, made from LICENSE, which stays the
# one home of the licence text and its copyright line.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license_text)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" copyright_line "${license_text}")
set(copyright_holder ${CMAKE_MATCH_1})
string(FIND "${license_text}" "Permission is hereby granted" permission_start)
if(NOT copyright_holder OR permission_start EQUAL -1)
    message(FATAL_ERROR "LICENSE lacks its copyright line or its permission notice")
endif()
string(SUBSTRING "${license_text}" ${permission_start} -1 license_body)
string(STRIP "${license_body}" license_body)
# Continuation lines are indented by one space; an empty line is written as " .".
string(REPLACE "\n\n" "\n.\n" license_body "${license_body}")
string(REPLACE "\n" "\n " license_body "${license_body}")
set(copyright ${CMAKE_CURRENT_BINARY_DIR}/packaging/copyright)
file(WRITE ${copyright}
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${PROJECT_NAME}\n"
     "Upstream-Contact: ${QUORVANE_PACKAGE_MAINTAINER}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${copyright_holder}\n"
     "License: Expat\n"
     " ${license_body}\n")

set(package_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${QUORVANE_PACKAGE_NAME})
install(FILES ${copyright} ${docs_dir}/changelog.Debian.gz DESTINATION ${package_doc_dir})

add_custom_target(quorvane-installed-docs ALL DEPENDS ${compressed_docs})

# What the Windows cross-build takes from Debian's sources instead of the build machine's Linux
# libraries: RtMidi on WinMM from Debian's rtmidi source package, GoogleTest from Debian's
# googletest sources, and the header-only CLI11 and JSON libraries from their Debian headers (the
# build machine's /usr/include itself must not reach the Windows compiler).
set(QUORVANE_SOURCES_DIR "${QUORVANE_CACHE_DIR}/sources" CACHE PATH
    "Where scripts/fetch-windows-sources.sh unpacks Debian's source packages")
set(QUORVANE_RTMIDI_SOURCE_DIR "${QUORVANE_SOURCES_DIR}/rtmidi" CACHE PATH
    "RtMidi's source for the Windows build")
if(NOT EXISTS "${QUORVANE_RTMIDI_SOURCE_DIR}/RtMidi.cpp")
    execute_process(
        COMMAND "${PROJECT_SOURCE_DIR}/scripts/fetch-windows-sources.sh" "${QUORVANE_SOURCES_DIR}"
        RESULT_VARIABLE fetched)
    if(NOT fetched EQUAL 0 OR NOT EXISTS "${QUORVANE_RTMIDI_SOURCE_DIR}/RtMidi.cpp")
        message(FATAL_ERROR "RtMidi's source is missing from ${QUORVANE_RTMIDI_SOURCE_DIR}: "
                            "scripts/fetch-windows-sources.sh could not fetch it")
    endif()
endif()

# RtMidi on WinMM. The library does not link winmm itself: the programs link the system's
# (quorvane_winmm_system), the tests a stand-in.
add_library(quorvane_rtmidi_windows STATIC "${QUORVANE_RTMIDI_SOURCE_DIR}/RtMidi.cpp")
target_compile_definitions(quorvane_rtmidi_windows PUBLIC __WINDOWS_MM__)
target_include_directories(quorvane_rtmidi_windows SYSTEM PUBLIC "${QUORVANE_RTMIDI_SOURCE_DIR}")
target_compile_options(quorvane_rtmidi_windows PRIVATE -w)
add_library(quorvane_winmm_system INTERFACE)
target_link_libraries(quorvane_winmm_system INTERFACE winmm)

# CLI11 and nlohmann_json: copies of their headers in a folder of their own, found through small
# package files of the same names.
set(header_root "${CMAKE_BINARY_DIR}/third-party")
file(COPY /usr/include/CLI /usr/include/nlohmann DESTINATION "${header_root}/include")
foreach(package CLI11 nlohmann_json)
    if(package STREQUAL "CLI11")
        set(target CLI11::CLI11)
    else()
        set(target nlohmann_json::nlohmann_json)
    endif()
    file(WRITE "${header_root}/cmake/${package}/${package}Config.cmake"
        "if(NOT TARGET ${target})\n"
        "  add_library(${target} INTERFACE IMPORTED)\n"
        "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES \"${header_root}/include\")\n"
        "endif()\n")
    set(${package}_DIR "${header_root}/cmake/${package}" CACHE PATH "" FORCE)
endforeach()
file(READ /usr/include/nlohmann/json.hpp json_header LIMIT 4000)
string(REGEX MATCH "version ([0-9]+\\.[0-9]+\\.[0-9]+)" _ "${json_header}")
file(WRITE "${header_root}/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake"
    "set(PACKAGE_VERSION ${CMAKE_MATCH_1})\n"
    "set(PACKAGE_VERSION_COMPATIBLE TRUE)\n")

# GoogleTest and GoogleMock built from Debian's sources with the Windows compiler; they come with
# the GTest:: names that the build machine's package gives.
if(QUORVANE_BUILD_TESTS)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
endif()

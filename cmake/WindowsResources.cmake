# The Windows programs' icon and version resource, compiled by windres into each .exe.
#
# quorvane_add_windows_resources(<target> DESCRIPTION <text>) gives <target> the icon, made at
# build time from resources/icon.svg, and a version resource with the project's version, the
# product's name and <text> as the file's description. It does nothing where WIN32 is not set.
if(WIN32)
    find_program(QUORVANE_RSVG_CONVERT rsvg-convert REQUIRED)
    find_program(QUORVANE_ICOTOOL icotool REQUIRED)
endif()

# The sizes Windows picks from: the small and large icons of Explorer's views at 100 % to 200 %.
# The 256 px picture stays PNG inside the .ico (icotool --raw), as Windows expects of that size.
set(QUORVANE_ICON_SIZES 16 24 32 48 64)
set(QUORVANE_ICON_PNG_SIZE 256)

function(quorvane_add_windows_resources target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "")
    if(NOT arg_DESCRIPTION)
        message(FATAL_ERROR "quorvane_add_windows_resources(${target}) needs a DESCRIPTION")
    endif()
    if(NOT WIN32)
        return()
    endif()

    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
    set(svg ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../resources/icon.svg)
    set(render_commands)
    set(icotool_inputs)
    foreach(size IN LISTS QUORVANE_ICON_SIZES QUORVANE_ICON_PNG_SIZE)
        list(APPEND render_commands COMMAND ${QUORVANE_RSVG_CONVERT} --width=${size}
             --height=${size} --output=${dir}/icon-${size}.png ${svg})
        if(size IN_LIST QUORVANE_ICON_SIZES)
            list(APPEND icotool_inputs ${dir}/icon-${size}.png)
        else()
            list(APPEND icotool_inputs --raw=${dir}/icon-${size}.png)
        endif()
    endforeach()
    set(icon ${dir}/${target}.ico)
    add_custom_command(
        OUTPUT ${icon}
        ${render_commands}
        COMMAND ${QUORVANE_ICOTOOL} --create --output=${icon} ${icotool_inputs}
        DEPENDS ${svg}
        COMMENT "Making the icon of ${target}"
        VERBATIM)

    # The top-level project's version; FILEVERSION and PRODUCTVERSION take it as four numbers.
    set(version_numbers
        ${CMAKE_PROJECT_VERSION_MAJOR},${CMAKE_PROJECT_VERSION_MINOR},${CMAKE_PROJECT_VERSION_PATCH},0)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/WindowsResources.rc.in ${dir}/resources.rc.in @ONLY)
    file(GENERATE OUTPUT ${dir}/resources.rc INPUT ${dir}/resources.rc.in)
    target_sources(${target} PRIVATE ${dir}/resources.rc)
    # windres reports no dependencies: the icon it reads is named here.
    set_source_files_properties(${dir}/resources.rc PROPERTIES OBJECT_DEPENDS ${icon})
endfunction()

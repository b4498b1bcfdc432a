# The editor's artwork as PNG pictures, for a Qt without its SVG module (the Windows build). Each
# SVG that resources/resources.qrc lists is rendered at build time by rsvg-convert and listed
# under the same resource name in a generated resources.qrc, so the windows find their pictures
# where they did: the names have no suffix, and QIcon and QImageReader tell PNG from SVG by content.
#
# quorvane_rendered_artwork(<variable>) sets <variable> to the sources that compile the pictures in;
# they register under Q_INIT_RESOURCE(resources), as resources/resources.qrc does.
find_package(Qt6 REQUIRED COMPONENTS Core)
find_program(QUORVANE_RSVG_CONVERT rsvg-convert REQUIRED)

# How large each picture is rendered, as rsvg-convert options. Icons at twice their own size, so
# that they stay sharp on screens scaled up to 200 %; the About picture at its own size, the size
# the About box shows it at; the background stretched to twice the main window's fixed client
# area (TForm1::kClientWidth x kClientHeight), so that it is only ever scaled down.
set(QUORVANE_ARTWORK_ICON_SCALE --zoom=2)
set(QUORVANE_ARTWORK_SCALE_about.svg --zoom=1)
set(QUORVANE_ARTWORK_SCALE_background.svg --width=1610 --height=1156)

function(quorvane_rendered_artwork variable)
    set(source_dir ${PROJECT_SOURCE_DIR}/resources)
    set(output_dir ${CMAKE_CURRENT_BINARY_DIR}/rendered-artwork)
    file(READ ${source_dir}/resources.qrc qrc)
    string(REGEX MATCHALL "<file[^>]*>[^<]+</file>" entries "${qrc}")
    if(NOT entries)
        message(FATAL_ERROR "${source_dir}/resources.qrc lists no files")
    endif()

    set(listed)
    foreach(entry IN LISTS entries)
        string(REGEX MATCH "<file( alias=\"([^\"]+)\")?>([^<]+)</file>" _ "${entry}")
        set(svg ${CMAKE_MATCH_3})
        set(name ${CMAKE_MATCH_2})
        # An SVG plugin of Qt, where one is installed, claims every name ending in ".svg".
        if(NOT name OR name MATCHES "\\.")
            message(FATAL_ERROR "resources.qrc: ${svg} needs a resource name without suffix")
        endif()
        if(DEFINED QUORVANE_ARTWORK_SCALE_${svg})
            set(scale ${QUORVANE_ARTWORK_SCALE_${svg}})
        else()
            set(scale ${QUORVANE_ARTWORK_ICON_SCALE})
        endif()
        string(REGEX REPLACE "\\.svg$" ".png" png ${svg})
        get_filename_component(png_dir ${output_dir}/${png} DIRECTORY)
        add_custom_command(
            OUTPUT ${output_dir}/${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${png_dir}
            COMMAND ${QUORVANE_RSVG_CONVERT} ${scale} --output=${output_dir}/${png} ${source_dir}/${svg}
            DEPENDS ${source_dir}/${svg}
            COMMENT "Rendering ${svg} to PNG"
            VERBATIM)
        string(APPEND listed "    <file alias=\"${name}\">${png}</file>\n")
    endforeach()

    # Written only when its text changes, so that an unchanged list rebuilds nothing.
    set(qrc_text "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/\">\n${listed}")
    string(APPEND qrc_text "  </qresource>\n</RCC>\n")
    file(CONFIGURE OUTPUT ${output_dir}/resources.qrc CONTENT "${qrc_text}" @ONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source_dir}/resources.qrc)
    # rcc depends on the pictures it lists, so the build renders them first.
    qt_add_resources(compiled ${output_dir}/resources.qrc)
    set(${variable} ${compiled} PARENT_SCOPE)
endfunction()

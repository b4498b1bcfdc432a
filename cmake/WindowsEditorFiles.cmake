# The Windows editor's folder: the program with Qt's libraries, the Windows platform and style
# plugins and the compiler's runtime DLLs beside it, and the manuals (QUORVANE_MANUAL_PDFS).
# Included from the editor's folder, after the editor target is made.
quorvane_use_shared_runtime()
target_link_libraries(quorvane-editor PRIVATE quorvane_winmm_system)
set_target_properties(quorvane-editor PROPERTIES WIN32_EXECUTABLE ON)
install(TARGETS quorvane-editor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
              ${QUORVANE_WINDOWS_RUNTIME_DLLS}
        DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>
        DESTINATION ${CMAKE_INSTALL_BINDIR}/platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>
        DESTINATION ${CMAKE_INSTALL_BINDIR}/styles)
install(FILES ${QUORVANE_MANUAL_PDFS} DESTINATION ${CMAKE_INSTALL_BINDIR})
# Qt's and the compiler's DLLs come with their debugging information (libstdc++ is 23 MB with it,
# 2 MB without): a stripped install (cmake --install --strip, as the installer target makes)
# strips them as it does the programs.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
                  file(GLOB_RECURSE dlls \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/*.dll\")
                  foreach(dll IN LISTS dlls)
                      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${dll}\"
                                      COMMAND_ERROR_IS_FATAL ANY)
                  endforeach()
              endif()")

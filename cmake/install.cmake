# Installation, following the freedesktop conventions: the programs in bin, the seed
# library where the first start looks for it (share/orvane), the desktop entry in
# share/applications and the program's icon in every hicolor size.

if(TARGET orvane)
  install(TARGETS orvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/src/app/orvane.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()
if(TARGET orvane-render)
  install(TARGETS orvane-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/data/orvane.reg)
  install(FILES ${PROJECT_SOURCE_DIR}/data/orvane.reg DESTINATION ${CMAKE_INSTALL_DATADIR}/orvane)
endif()

# The icons are drawn by the program's own code at build time, one PNG per size.
if(TARGET orvane-icons)
  set(ORVANE_ICON_SIZES 16 22 24 32 48 64 128 256)
  set(icon_dir ${CMAKE_BINARY_DIR}/icons)
  set(icon_files)
  foreach(size IN LISTS ORVANE_ICON_SIZES)
    list(APPEND icon_files ${icon_dir}/${size}x${size}/orvane.png)
  endforeach()
  # Leak checking is off for this one step: a sanitizer build must not fail on what
  # the image library keeps until exit.
  add_custom_command(
    OUTPUT ${icon_files}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:orvane-icons> ${icon_dir}
    DEPENDS orvane-icons
    COMMENT "Drawing the icons"
    VERBATIM)
  add_custom_target(orvane_icon_files ALL DEPENDS ${icon_files})
  foreach(size IN LISTS ORVANE_ICON_SIZES)
    install(FILES ${icon_dir}/${size}x${size}/orvane.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()

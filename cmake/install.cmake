# Installation, following the freedesktop and FHS conventions: the three programs in bin,
# the seed library where the first start looks for it (share/orvane, found from the
# program's own folder, so any prefix works), the desktop entry in share/applications,
# the AppStream metainfo in share/metainfo, the manual pages in section 1 and the
# program's icon in every hicolor size.

# Folders made by the installation get 0755 whatever the umask, as packages expect.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(ORVANE_HOMEPAGE "https://orvane.example.org" CACHE STRING
    "The project's home page (desktop metainfo, Debian package)")
set(ORVANE_SCREENSHOT_URL "${ORVANE_HOMEPAGE}/raw/main/docs/screenshot-main.png" CACHE STRING
    "Where software centres fetch docs/screenshot-main.png from")
# The AppStream component id: reverse DNS of the home page's domain, lower case.
set(ORVANE_APPSTREAM_ID "org.example.orvane" CACHE STRING "The AppStream component id")

foreach(program IN ITEMS orvane orvane-render orvane-eval)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
if(EXISTS ${PROJECT_SOURCE_DIR}/data/orvane.reg)
  install(FILES ${PROJECT_SOURCE_DIR}/data/orvane.reg DESTINATION ${CMAKE_INSTALL_DATADIR}/orvane)
endif()

if(TARGET orvane)
  install(FILES ${PROJECT_SOURCE_DIR}/src/app/orvane.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # The file type of saved plots, known by their first line; the desktop entry opens them.
  install(FILES ${PROJECT_SOURCE_DIR}/src/app/orvane-plot.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
  set(ORVANE_METAINFO ${CMAKE_BINARY_DIR}/metainfo/${ORVANE_APPSTREAM_ID}.metainfo.xml)
  configure_file(${PROJECT_SOURCE_DIR}/data/orvane.metainfo.xml.in ${ORVANE_METAINFO} @ONLY)
  install(FILES ${ORVANE_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# Manual pages: written by hand (docs/man), the version filled in, compressed as the
# manual reader and Debian expect (-n: no name or time stamp, so the bytes repeat). The
# option lists of orvane and orvane-render (the line @OPTIONS@ of their sources) are
# written at build time by orvane-manual-options from the tables their --help comes from.
find_program(ORVANE_GZIP gzip)
set(ORVANE_MAN_PAGES)
foreach(program IN ITEMS orvane orvane-render orvane-eval)
  if(TARGET ${program})
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${program}.1.in)
    if(program STREQUAL "orvane-eval")
      configure_file(${source} ${page} @ONLY)
    else()
      add_custom_command(
        OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:orvane-manual-options> -DPROGRAM=${program}
                -DVERSION=${PROJECT_VERSION} -DINPUT=${source} -DOUTPUT=${page}
                -P ${PROJECT_SOURCE_DIR}/cmake/write_manual_page.cmake
        DEPENDS orvane-manual-options ${source} ${PROJECT_SOURCE_DIR}/cmake/write_manual_page.cmake
        COMMENT "Writing the manual page ${program}.1"
        VERBATIM)
    endif()
    list(APPEND ORVANE_MAN_PAGES ${page})
  endif()
endforeach()
add_custom_target(orvane_man_page_files ALL DEPENDS ${ORVANE_MAN_PAGES})
if(ORVANE_GZIP)
  set(compressed)
  foreach(page IN LISTS ORVANE_MAN_PAGES)
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${ORVANE_GZIP} -9 -n -c ${page} > ${page}.gz
      DEPENDS ${page}
      VERBATIM)
    list(APPEND compressed ${page}.gz)
  endforeach()
  add_custom_target(orvane_man_pages ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${ORVANE_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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

# Checks of what is installed: every option of each program's --help is in its manual
# page, and the desktop entry and the metainfo pass the freedesktop validators (when
# these are on the machine: desktop-file-utils, appstream).
if(BUILD_TESTING)
  foreach(program IN ITEMS orvane orvane-render orvane-eval)
    if(TARGET ${program})
      add_test(NAME install.manual_page_lists_every_option.${program}
               COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}>
                       -DMANUAL=${CMAKE_BINARY_DIR}/man/${program}.1
                       -P ${PROJECT_SOURCE_DIR}/cmake/check_manual_page.cmake)
      set_tests_properties(install.manual_page_lists_every_option.${program} PROPERTIES
                           ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
    endif()
  endforeach()
  find_program(ORVANE_DESKTOP_FILE_VALIDATE desktop-file-validate)
  if(ORVANE_DESKTOP_FILE_VALIDATE AND TARGET orvane)
    add_test(NAME install.desktop_entry_validates
             COMMAND ${ORVANE_DESKTOP_FILE_VALIDATE} ${PROJECT_SOURCE_DIR}/src/app/orvane.desktop)
    # The validator's hints and warnings go to standard output and still exit 0.
    set_tests_properties(install.desktop_entry_validates PROPERTIES
                         FAIL_REGULAR_EXPRESSION ": (error|warning|hint): ")
  endif()
  find_program(ORVANE_APPSTREAMCLI appstreamcli)
  if(ORVANE_APPSTREAMCLI AND TARGET orvane)
    add_test(NAME install.metainfo_validates
             COMMAND ${ORVANE_APPSTREAMCLI} validate --no-net --pedantic ${ORVANE_METAINFO})
  endif()
endif()

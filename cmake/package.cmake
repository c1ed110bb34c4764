# The Debian package, made by CPack from the install rules (cmake/install.cmake):
#
#   cmake -S . -B build/deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
#         -DBUILD_TESTING=OFF -DORVANE_BENCH=OFF ...
#   cmake --build build/deb --target package      ->  build/deb/orvane_3.0.0.1-1_amd64.deb
#
# README.md ("Debian package") gives the whole command with Debian's hardening flags.
# The package's dependencies come from dpkg-shlibdeps (the Qt, SQLite and C++ runtime
# libraries the programs link), so they match whatever the build machine has.

set(ORVANE_MAINTAINER "Orvane maintainers <maintainers@users.noreply.c-seed-191b92b3.example>"
    CACHE STRING "The Debian package's maintainer, as \"Name <address>\"")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "The Orvane developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ORVANE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "implicit surface plotter")

set(CPACK_DEBIAN_PACKAGE_NAME orvane)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # orvane_<version>-<release>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ORVANE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ORVANE_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see: Qt loads its window-system plugins (xcb) at run time,
# and the dialogs are laid out for the metrics of Liberation Sans (the fallback is
# DejaVu Sans, which fontconfig always brings).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2 | fonts-liberation")
# The Python module (import orvane) is built for one Python version, the build machine's,
# and loads numpy when imported; the programs need neither, so numpy is only recommended.
if(TARGET _orvane)
  math(EXPR orvane_python_next "${Python_VERSION_MINOR} + 1")
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS
         ", python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR})"
         ", python3 (<< ${Python_VERSION_MAJOR}.${orvane_python_next})")
  string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", python3-numpy")
endif()
# The control files with Debian's usual modes (the folders get theirs in install.cmake).
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the extended description,
# which CPack indents.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Orvane draws a surface given implicitly by an equation F(x, y, z) = 0 as a
stack of cross sections with hidden lines removed. The equation may use
up to eight user constants, each an expression of its own; a box or a
sphere of space, two view angles, the number of cross sections, clipping,
colour stripes and coordinate axes are chosen per surface, and a library
of named surfaces is kept between runs.
.
The package holds the Qt desktop program orvane and the command-line
tools orvane-render, which draws a surface into a PNG or SVG file, a mesh,
or a turntable as PNG frames or a video, without a display, and
orvane-eval, which compiles an equation, lists its program and evaluates
it; and the Python module orvane (import orvane), which evaluates, draws
and meshes surfaces into numpy arrays for scripts and notebooks.")

# Every Debian package carries its copyright and its Debian changelog (compressed) in
# share/doc/<package>. What only the package needs (the changelog, lintian's override)
# is in the component "debian", which a plain `cmake --install` leaves out and the
# package takes in with everything else.
set(orvane_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_PACKAGE_NAME})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright DESTINATION ${orvane_doc_dir})
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in
               ${CMAKE_BINARY_DIR}/debian/changelog.Debian @ONLY)
if(ORVANE_GZIP)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
    COMMAND ${ORVANE_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/debian/changelog.Debian
            > ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
    DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.Debian
    VERBATIM)
  add_custom_target(orvane_debian_changelog ALL
                    DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)
  install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz DESTINATION ${orvane_doc_dir}
          COMPONENT debian EXCLUDE_FROM_ALL)
endif()

# The package is not meant for Debian's archive, so its first changelog entry closes no
# "intent to package" bug; the override says so to lintian.
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${CPACK_DEBIAN_PACKAGE_NAME} COMPONENT debian EXCLUDE_FROM_ALL)

# Stripping as Debian's own tools strip: besides the symbols, the compiler's notes in
# .comment and .note, which nothing reads (an installation without --strip keeps all).
set(orvane_stripped "")
foreach(program IN ITEMS orvane orvane-render orvane-eval)
  if(TARGET ${program})
    list(APPEND orvane_stripped ${CMAKE_INSTALL_BINDIR}/${program})
  endif()
endforeach()
if(TARGET _orvane)
  list(APPEND orvane_stripped
       ${ORVANE_PYTHON_INSTALL_DIR}/orvane/$<TARGET_FILE_NAME:_orvane>)
endif()
if(TARGET orvane_video_ffmpeg)
  list(APPEND orvane_stripped lib/orvane/$<TARGET_FILE_NAME:orvane_video_ffmpeg>)
endif()
foreach(file IN LISTS orvane_stripped)
  if(CMAKE_STRIP)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                                --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\")
      endif()")
  endif()
endforeach()

set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/" "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")
include(CPack)

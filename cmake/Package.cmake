# What `cmake --install` puts beside the program, and the Debian package
# CPack makes of it (`cpack -G DEB` in the build tree; scripts/package.sh).
set(DATA ${PROJECT_SOURCE_DIR}/data)

install(FILES ${DATA}/org.vistrel.Vistrel.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${DATA}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

# The manual page, compressed as Debian keeps them (no name or time in the
# gzip header, so the package builds the same twice).
find_program(GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/vistrel.1.gz
  COMMAND ${GZIP} -9n -c ${DATA}/vistrel.1 > ${CMAKE_CURRENT_BINARY_DIR}/vistrel.1.gz
  DEPENDS ${DATA}/vistrel.1 VERBATIM)
add_custom_target(manpage ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/vistrel.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vistrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian wants the copyright and changelog in the package's doc folder.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP} -9n -c ${DATA}/changelog > ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DEPENDS ${DATA}/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES ${DATA}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vistrel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vistrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "Vistrel developers <vistrel@users.noreply.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen capture that recolours, saves and prints")
set(CPACK_PACKAGE_DESCRIPTION "Vistrel lives in the notification area of an X11 desktop and captures the
screen (Print Screen), the active window (Alt+Print Screen) or a region
(Shift+Print Screen) from any application. Each capture can be recoloured
by a preset (black terminal windows become black text on white, to save
ink), saved as the next numbered JPEG and printed.")
# CPack writes the summary as the synopsis and this as the extended text.
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Library dependencies as dpkg-shlibdeps finds them; the rest by hand: the
# X11 platform plugin of Qt, the desktop opener, and CUPS's client for
# printing.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups-client")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xchm | kchmviewer")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

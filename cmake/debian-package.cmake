# The Debian package, built with CPack from the "package" preset: the
# program, its images, its desktop entry, D-Bus service, themed icons and
# AppStream metadata under the application id, its manual page, and the changelog and
# copyright file Debian asks of every package. Included from the top-level
# CMakeLists.txt.

include(GNUInstallDirs)

# One package per Debian release, built on that release against its own
# libraries (Debian 13's with libei): its version says which, as
# "0.1.0+deb12", and so does its changelog's distribution.
set(PENDRAVEX_DEBIAN_RELEASE "" CACHE STRING "The Debian release the package is built on and for (12, 13)")
set(PENDRAVEX_DEBIAN_CODENAME "unstable" CACHE STRING "That release's codename, for the changelog")
set(PENDRAVEX_DEBIAN_VERSION ${PROJECT_VERSION})
if(PENDRAVEX_DEBIAN_RELEASE)
  string(APPEND PENDRAVEX_DEBIAN_VERSION "+deb${PENDRAVEX_DEBIAN_RELEASE}")
endif()
set(packaging ${PROJECT_SOURCE_DIR}/packaging/linux)
set(generated ${CMAKE_CURRENT_BINARY_DIR}/packaging)

install(TARGETS pendravex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES images/bond.ico images/lgfin.png DESTINATION ${CMAKE_INSTALL_DATADIR}/pendravex/images)

configure_file(${packaging}/pendravex.desktop.in ${generated}/${PENDRAVEX_APP_ID}.desktop @ONLY)
install(FILES ${generated}/${PENDRAVEX_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Desktops launch the program, and run its actions, through the session bus.
configure_file(${packaging}/dbus-service.in ${generated}/${PENDRAVEX_APP_ID}.service @ONLY)
install(FILES ${generated}/${PENDRAVEX_APP_ID}.service DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/services)
configure_file(${packaging}/metainfo.xml.in ${generated}/${PENDRAVEX_APP_ID}.metainfo.xml @ONLY)
install(FILES ${generated}/${PENDRAVEX_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian wants the manual page and the changelog compressed, without a time
# stamp of their own, so that builds are reproducible.
configure_file(${packaging}/pendravex.1 ${generated}/pendravex.1 @ONLY)
configure_file(${packaging}/changelog.in ${generated}/changelog @ONLY)
add_custom_command(
  OUTPUT ${generated}/pendravex.1.gz ${generated}/changelog.gz
  COMMAND gzip -9n -f -k ${generated}/pendravex.1 ${generated}/changelog
  DEPENDS ${generated}/pendravex.1 ${generated}/changelog)
add_custom_command(
  OUTPUT ${generated}/icons/hicolor
  COMMAND ${CMAKE_COMMAND} -DICON=${PROJECT_SOURCE_DIR}/images/bond.ico -DOUT=${generated}/icons
          -DNAME=${PENDRAVEX_APP_ID} -P ${packaging}/install-icons.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/images/bond.ico ${packaging}/install-icons.cmake)
add_custom_target(package_files ALL DEPENDS ${generated}/pendravex.1.gz ${generated}/icons/hicolor)
install(FILES ${generated}/pendravex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated}/changelog.gz ${packaging}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${generated}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pendravex)
set(CPACK_PACKAGE_CONTACT ${PENDRAVEX_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mouse auto-clicker with random waits between clicks")
set(CPACK_PACKAGE_DESCRIPTION [=[Pendravex clicks the left mouse button wherever the pointer is, waits a random
whole number of milliseconds, and clicks again, until it is stopped. The wait
is drawn anew for every click from a base delay and a variance typed into its
window, and is never shorter than drawn.

F5 starts and F9 stops clicking from any program, on X11 and on Wayland
desktops (GNOME, KDE Plasma, sway and other wlroots compositors).]=])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION ${PENDRAVEX_DEBIAN_VERSION})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PENDRAVEX_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, fonts-symbola, qt6-wayland")
# The desktop entry's actions run through GLib's gapplication where a
# launcher does not use the session bus itself.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libglib2.0-bin")
set(CPACK_STRIP_FILES ON)
include(CPack)

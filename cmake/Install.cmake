# What `cmake --install` puts under a prefix, and the Debian package made of it (`cpack -G DEB`).
#
# The programs find their data from their own folder as ../share/clatterbox, so the layout below
# keeps bin/ and share/ side by side whatever the prefix; they are not taken from GNUInstallDirs,
# whose settings could part them.
set(CLATTERBOX_DATA_DESTINATION share/clatterbox)

install(TARGETS clatterbox adnet clatterbox-json RUNTIME DESTINATION bin)
# The app's bundle as the build made it: interface files, Info.plist, the synthesised sounds and
# the icon.
install(DIRECTORY ${PROJECT_BINARY_DIR}/app/resources/ DESTINATION ${CLATTERBOX_DATA_DESTINATION}/resources)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/adnet/content/ DESTINATION ${CLATTERBOX_DATA_DESTINATION}/content)
install(FILES ${PROJECT_SOURCE_DIR}/app/demo.script DESTINATION ${CLATTERBOX_DATA_DESTINATION})

install(FILES ${PROJECT_SOURCE_DIR}/packaging/${CLATTERBOX_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${CLATTERBOX_APP_ID}.metainfo.xml DESTINATION share/metainfo)
foreach(size ${CLATTERBOX_ICON_SIZES})
  install(FILES ${PROJECT_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/${CLATTERBOX_APP_ID}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
# Manual pages go in compressed, as Debian's policy asks: gzip -9n keeps no name or time inside,
# so the same page always makes the same file.
find_program(CLATTERBOX_GZIP gzip REQUIRED)
set(CLATTERBOX_MAN_PAGES)
foreach(page clatterbox.1 adnet.1)
  set(compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/${page} ${PROJECT_BINARY_DIR}/man/${page}
                     COMMAND ${CLATTERBOX_GZIP} -9nf ${PROJECT_BINARY_DIR}/man/${page}
                     DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${page}
                     VERBATIM)
  list(APPEND CLATTERBOX_MAN_PAGES ${compressed})
endforeach()
add_custom_target(clatterbox_man_pages ALL DEPENDS ${CLATTERBOX_MAN_PAGES})
install(FILES ${CLATTERBOX_MAN_PAGES} DESTINATION share/man/man1)

# adnet as a user service on its default address, which is the app's default ad server. The unit
# names the program by its absolute path, which is known only once the prefix is: it is written
# at install time. It goes under share/, which systemd searches for user units under /usr,
# /usr/local and ~/.local alike.
install(CODE "
  set(CLATTERBOX_BINDIR \"\${CMAKE_INSTALL_PREFIX}/bin\")
  set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/systemd/user/clatterbox-adnet.service\")
  message(STATUS \"Installing: \${unit}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/packaging/clatterbox-adnet.service.in\" \"\${unit}\" @ONLY)
")

set(CPACK_PACKAGE_NAME clatterbox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "phone soundboard of 22 sound effects with an ad banner")
set(CPACK_PACKAGE_CONTACT "Clatterbox developers <developers@clatterbox.invalid>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The unit above is written from CMAKE_INSTALL_PREFIX, which must then be /usr, not the staging
# folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries do not say: the browser that shows landing pages and the fonts the screen is
# drawn with (the Latin faces, and the Japanese one for the glyphs they lack).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "chromium-headless-shell, fonts-urw-base35, fonts-ipaexfont-gothic")
# The body under the summary line; cpack indents it as the control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Clatterbox shows one screen of 22 sound buttons with an ad banner below them,
in a desktop window or headless, rendering its screen to PNG files and its
sound to a WAV file. The banner's ads come from an ad network over HTTP; the
local ad network adnet is included, with a user service for it
(systemctl --user start clatterbox-adnet). Landing pages are shown in the
headless browser.")
include(CPack)

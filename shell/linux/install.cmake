# What `cmake --install` puts in place on Linux (the desktop entry, the
# AppStream metadata, the icon theme's sizes), and the .deb that CPack makes
# of it. The root CMakeLists.txt includes it once the client is defined.
include(GNUInstallDirs)

set(QUILLON_APP_ID com.quillon.desktop)
install(TARGETS quillon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/linux/${QUILLON_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES icons/icon.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/512x512/apps
        RENAME ${QUILLON_APP_ID}.png)
# The sizes menus, docks, switchers and the notification area ask the icon
# theme for, each scaled from the one drawing at build time: a theme that
# holds only a large picture leaves every small one to a cruder scaler.
set(QUILLON_ICON_SIZES 16 24 32 48 64 128 256)
set(QUILLON_ICON_FILES "")
foreach(size ${QUILLON_ICON_SIZES})
  set(icon ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/${QUILLON_APP_ID}.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND quillon_embed png ${icon} ${CMAKE_SOURCE_DIR}/icons/icon.png ${size}
    DEPENDS quillon_embed ${CMAKE_SOURCE_DIR}/icons/icon.png
    COMMENT "Scaling the icon to ${size} px"
    VERBATIM)
  list(APPEND QUILLON_ICON_FILES ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(quillon_icons ALL DEPENDS ${QUILLON_ICON_FILES})
# The tray glyph as the desktop's icon theme carries it, so panels draw it in
# their own text colour.
install(FILES icons/tray-symbolic.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps
        RENAME ${QUILLON_APP_ID}-tray-symbolic.svg)
configure_file(packaging/linux/${QUILLON_APP_ID}.metainfo.xml
               ${CMAKE_BINARY_DIR}/packaging/${QUILLON_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${QUILLON_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon-desktop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillon")
set(CPACK_PACKAGE_CONTACT "Quillon <desktop@quillon.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quillon desktop client")
set(CPACK_PACKAGE_DESCRIPTION "Shows the Quillon site in a native window over WebKit.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The engine runs its web processes in a bubblewrap sandbox and hands them
# the session bus through xdg-dbus-proxy; it finds both on the PATH at run
# time, so no library links to them and shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy")
# Launching the user's browser goes through GIO, which finds handlers via
# the desktop's MIME database.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, shared-mime-info")
set(CPACK_STRIP_FILES ON)
include(CPack)

# Portable code (src/, and the shared half of shell/) names no platform: only
# a backend folder talks to GTK, WebKit, GLib/GIO, D-Bus or Cocoa. Checked on
# every build so the boundary stays true as the code grows.
add_custom_target(quillon_layering_check
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/check_layering.cmake
  COMMENT "Checking that portable files name no platform"
  VERBATIM)

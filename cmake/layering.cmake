# src/ is the client; only shell/ may talk to GTK, WebKit, GLib/GIO or D-Bus.
# Checked on every build so the boundary stays true as the code grows.
add_custom_target(quillon_layering_check
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR}/src -P ${CMAKE_SOURCE_DIR}/cmake/check_layering.cmake
  COMMENT "Checking that src/ includes no platform headers"
  VERBATIM)

# How the tests run on Linux (tests/CMakeLists.txt includes this from the
# platform's folder): a test that opens windows runs under an X server of
# its own, an end-to-end test in a private namespace that resolves the
# fixture site and trusts the test root, and the end-to-end tests drive the
# tray icon through a StatusNotifierItem host of their own. Then the tests
# of what install.cmake installs and packages.
set(QUILLON_DISPLAY_RUNNER ${CMAKE_SOURCE_DIR}/tools/with-display)
set(QUILLON_E2E_RUNNER ${CMAKE_SOURCE_DIR}/tools/sandbox ${QUILLON_TEST_CERTS}/ca.pem)

add_executable(quillon_tray_host ${CMAKE_SOURCE_DIR}/tests/e2e/tray_host.cpp)
target_link_libraries(quillon_tray_host PRIVATE PkgConfig::GIO nlohmann_json::nlohmann_json)
set_target_properties(quillon_tray_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/e2e)
# And a notification server of their own, which also hears launcher entries.
add_executable(quillon_notification_host ${CMAKE_SOURCE_DIR}/tests/e2e/notification_host.cpp)
target_link_libraries(quillon_notification_host PRIVATE PkgConfig::GIO nlohmann_json::nlohmann_json)
set_target_properties(quillon_notification_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/e2e)

# What `cmake --install` puts in place for the desktop: the entry, the
# AppStream metadata and the icon theme's sizes. The same rules on either
# toolkit, so it runs on each build.
if(NOT QUILLON_SANITIZE)
  add_test(NAME packaging.install COMMAND ${CMAKE_SOURCE_DIR}/tools/check-install ${CMAKE_BINARY_DIR})
  set_tests_properties(packaging.install PROPERTIES LABELS packaging TIMEOUT 120)
endif()

# The .deb installs what it should and validates as a distribution checks it.
if(run_once_layers AND NOT QUILLON_SANITIZE)
  add_test(NAME packaging.deb COMMAND ${CMAKE_SOURCE_DIR}/tools/check-package ${CMAKE_BINARY_DIR})
  set_tests_properties(packaging.deb PROPERTIES LABELS packaging TIMEOUT 300 RUN_SERIAL ON)
endif()

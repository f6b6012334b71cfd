# The WebKit half of the Linux backends, the same calls in WebKitGTK 4.1 and
# 6.0. Each toolkit folder includes this and compiles these files against
# its own <webkit.h> and <backend.h> (see web_view.h).
set(SHELL_WEBKIT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge_images.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bridge_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/downloads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine_limits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/first_paint_layer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fullscreen_gate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/navigation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notifications.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_finder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_print.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_policy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/site_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/url_parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_process_sandbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_actions.cpp
)

# The run loop in steps (shell/test_loop.h) that the in-process tests drive.
set(SHELL_WEBKIT_TEST_LOOP ${CMAKE_CURRENT_LIST_DIR}/test_loop.cpp)

# The engine's URL parser (shell/url.h's parse) on its own, for the fuzz
# targets, which build it with clang themselves: its source, and the flags
# and libraries of the toolkit folder that includes this file.
set_property(GLOBAL PROPERTY QUILLON_URL_PARSER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/url_parse.cpp)
set_property(GLOBAL PROPERTY QUILLON_URL_PARSER_FLAGS -I${CMAKE_CURRENT_SOURCE_DIR} ${WEBKIT_CFLAGS})
set_property(GLOBAL PROPERTY QUILLON_URL_PARSER_LIBS ${WEBKIT_LDFLAGS})

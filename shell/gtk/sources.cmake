# What both GTK toolkits share as source. Each toolkit folder includes this
# and compiles these files against its own GTK, <webkit.h> and <backend.h>;
# the calls the two GTKs make differently are in compat.h.
set(SHELL_GTK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/accelerator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_menu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/appearance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/downloads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/find_bar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menu_bars.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modal_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standard_items.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolkit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window.cpp
)

# The parts each toolkit writes in its own terms: a file of each name in the
# toolkit's folder, named relative to it.
set(SHELL_GTK_OWN_PARTS
  app_menu.cpp
  bridge_windows.cpp
  first_paint.cpp
  menu_places.cpp
  modal_input.cpp
  toolkit.cpp
  user_input.cpp
  window_fit.cpp
  windows.cpp
)

# The backend a GTK toolkit's folder builds, called from that folder once it
# has found its GTK and WebKitGTK as PkgConfig::GTK and PkgConfig::WEBKIT:
# the shared sources above and the toolkit's own parts, plus what only that
# toolkit has (SOURCES) and the further packages it needs (LIBS).
function(quillon_gtk_backend)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  add_library(quillon_shell_backend OBJECT
    ${SHELL_WEBKIT_SOURCES} ${SHELL_GTK_SOURCES} ${SHELL_GTK_OWN_PARTS} ${arg_SOURCES})
  target_link_libraries(quillon_shell_backend PRIVATE quillon_shell_linux PkgConfig::GTK PkgConfig::WEBKIT ${arg_LIBS})
  # <webkit.h> and <backend.h> are the calling toolkit's, for the WebKit
  # half that both toolkits compile.
  target_include_directories(quillon_shell_backend PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(quillon_shell PRIVATE quillon_shell_backend)

  # What the tests that ask the toolkit itself (the probe of the integration
  # tests, the unit tests of shell/gtk/) link.
  add_library(quillon_toolkit INTERFACE)
  target_link_libraries(quillon_toolkit INTERFACE PkgConfig::GTK ${arg_LIBS})

  # The shared parts this backend compiles, whose unit tests (tests/unit/gtk/,
  # tests/unit/webkitgtk/) run in its build.
  set_property(GLOBAL PROPERTY QUILLON_BACKEND_PARTS gtk webkitgtk)

  # The run loop in steps (shell/test_loop.h) that the shell's in-process
  # tests drive: a library of its own, which the client never links, on the
  # toolkit's <backend.h>.
  if(QUILLON_TESTS)
    add_library(quillon_shell_testing STATIC ${SHELL_WEBKIT_TEST_LOOP})
    target_link_libraries(quillon_shell_testing PUBLIC quillon_shell PRIVATE PkgConfig::GTK PkgConfig::WEBKIT)
    target_include_directories(quillon_shell_testing PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
endfunction()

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
  windows.cpp
)

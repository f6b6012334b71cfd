// Internal to the GTK backend: the parts of a web-view window around its
// page (find bar, downloads, context menu, zoom, history keys, first paint).
#pragma once

#include "shell/gtk/backend.h"

namespace shell {

// find_bar.cpp: the find bar over the page; hidden until opened.
GtkWidget* make_find_bar(WindowEntry& entry);
void open_find_bar(WindowEntry& entry);

// downloads.cpp: the downloads strip at the bottom of the page, and the
// context's download handling that saves into the user's download folder.
GtkWidget* make_download_bar(WindowEntry& entry);
void connect_downloads(AppCore& core, WebKitWebContext* context);

// first_paint.cpp: the window's first page's first frame, painted over the
// page until the page has drawn it; nothing when the WindowSpec asks for none.
GtkWidget* make_first_paint(WindowEntry& entry);

// page_menu.cpp: the page's context menu, spell checking.
void install_page_menu(WindowEntry& entry);
void enable_spell_checking(WebKitWebContext* context);

}  // namespace shell

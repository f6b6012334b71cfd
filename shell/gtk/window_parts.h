// Internal to the GTK toolkits: the parts of a web-view window around its
// page (find bar, downloads, zoom, history keys, first paint).
#pragma once

#include "shell/gtk/backend.h"
#include "shell/webkitgtk/web_view.h"

namespace shell {

// find_bar.cpp: the find bar above the page, laid out; hidden until opened
// (open_find_bar, in shell/webkitgtk/web_view.h).
GtkWidget* make_find_bar(WindowEntry& entry);

// downloads.cpp: the downloads strip at the bottom of the page, a
// shell/webkitgtk/downloads.h DownloadStrip.
GtkWidget* make_download_bar(WindowEntry& entry);

// first_paint.cpp: the window's first page's first frame, painted over the
// page until the page has drawn it; nothing when the WindowSpec asks for none.
GtkWidget* make_first_paint(WindowEntry& entry);

}  // namespace shell

// Find in page (GTK 3): the search bar's layout and its Enter key; the rest
// is shell/gtk/find_bar.cpp. The bar takes no keys while it is closed (it is
// not wired to the window's key events), so the page's own key handling
// sees every key but the window's shortcuts.
#include "shell/gtk/find_bar.h"

#include "shell/gtk3/window_parts.h"

namespace shell {

GtkWidget* make_find_bar(WindowEntry& entry) {
  FindBar& f = new_find_bar(entry);
  gtk_entry_set_width_chars(GTK_ENTRY(f.search), 30);
  GtkWidget* previous = gtk_button_new_from_icon_name("go-up-symbolic", GTK_ICON_SIZE_BUTTON);
  GtkWidget* next = gtk_button_new_from_icon_name("go-down-symbolic", GTK_ICON_SIZE_BUTTON);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(row), GTK_STYLE_CLASS_LINKED);
  gtk_box_pack_start(GTK_BOX(row), f.search, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), previous, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), next, FALSE, FALSE, 0);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), f.count, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(f.bar), box);
  gtk_search_bar_connect_entry(GTK_SEARCH_BAR(f.bar), GTK_ENTRY(f.search));
  connect_find_bar(f, previous, next);
  g_signal_connect(f.search, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, gpointer p) -> gboolean {
                     return find_on_enter(*static_cast<FindBar*>(p), key->keyval, GdkModifierType(key->state));
                   }),
                   &f);
  return f.bar;
}

}  // namespace shell

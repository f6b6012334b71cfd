// Find in page (GTK 4): the search bar's layout and its Enter key; the rest
// is shell/gtk/find_bar.cpp. The bar takes no keys while it is closed (it
// has no key capture widget), so the page's own key handling sees every key
// but the window's shortcuts.
#include "shell/gtk/find_bar.h"

#include "shell/gtk4/window_parts.h"

namespace shell {

GtkWidget* make_find_bar(WindowEntry& entry) {
  FindBar& f = new_find_bar(entry);
  gtk_editable_set_width_chars(GTK_EDITABLE(f.search), 30);
  GtkWidget* previous = gtk_button_new_from_icon_name("go-up-symbolic");
  GtkWidget* next = gtk_button_new_from_icon_name("go-down-symbolic");
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_add_css_class(row, "linked");
  gtk_box_append(GTK_BOX(row), f.search);
  gtk_box_append(GTK_BOX(row), previous);
  gtk_box_append(GTK_BOX(row), next);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_append(GTK_BOX(box), row);
  gtk_box_append(GTK_BOX(box), f.count);
  gtk_search_bar_set_child(GTK_SEARCH_BAR(f.bar), box);
  gtk_search_bar_connect_entry(GTK_SEARCH_BAR(f.bar), GTK_EDITABLE(f.search));
  connect_find_bar(f, previous, next);
  // Enter is seen on its way to the entry's text, which would take it as
  // its own.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(
      keys, "key-pressed",
      G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer p) -> gboolean {
        return find_on_enter(*static_cast<FindBar*>(p), keyval, state);
      }),
      &f);
  gtk_widget_add_controller(f.search, keys);
  return f.bar;
}

}  // namespace shell

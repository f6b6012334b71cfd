// The probe's calls that GTK 3 and GTK 4 name and behave alike, compiled
// against whichever <gtk/gtk.h> this build links.
#include "toolkit_probe.h"

#include <gtk/gtk.h>

namespace toolkit_probe {

GtkWindow* main_window() {
  GList* list = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = list; l; l = l->next) {
    if (gtk_widget_get_visible(GTK_WIDGET(l->data)) || !found) found = GTK_WINDOW(l->data);
  }
  g_list_free(list);
  return found;
}

bool any_window_shown() {
  GList* list = gtk_window_list_toplevels();
  bool shown = false;
  for (GList* l = list; l; l = l->next) shown |= gtk_widget_get_visible(GTK_WIDGET(l->data)) != FALSE;
  g_list_free(list);
  return shown;
}

bool main_window_realized() {
  GtkWindow* w = main_window();
  return w && gtk_widget_get_realized(GTK_WIDGET(w));
}

bool main_window_shown() {
  GtkWindow* w = main_window();
  return w && gtk_widget_get_visible(GTK_WIDGET(w));
}

bool main_window_active() {
  GtkWindow* w = main_window();
  return w && gtk_window_is_active(w);
}

void close_main_window() {
  if (GtkWindow* w = main_window()) gtk_window_close(w);
}

// The settings are there once an application is built: it opens the display.
bool prefers_dark_theme() {
  gboolean dark = FALSE;
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  }
  return dark;
}

void set_prefers_dark_theme(bool dark) {
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_object_set(settings, "gtk-application-prefer-dark-theme", gboolean(dark), nullptr);
  }
}

}  // namespace toolkit_probe

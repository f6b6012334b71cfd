/*
 * Builds the find bar's widgets, wires them to the page finder and opens the bar on request. The
 * FindBar is stored on the window, which is how open_find_bar() gets it back. Signals carry a
 * plain pointer to it, and closing in whatever way goes through one handler, which ends the search
 * and returns the focus to the page.
 */
#include "shell/gdk/find_bar.h"

#include <backend.h>

#include <string>

namespace shell {
namespace {

constexpr const char* FIND_KEY = "shell-find-bar";

void search(FindBar& f) {
#if GTK_MAJOR_VERSION >= 4
  f.finder->search(gtk_editable_get_text(GTK_EDITABLE(f.search)));
#else
  f.finder->search(gtk_entry_get_text(GTK_ENTRY(f.search)));
#endif
}

}  // namespace

FindBar& new_find_bar(WindowEntry& entry) {
  auto* f = new FindBar{&entry};
  f->bar = gtk_search_bar_new();
  f->search = gtk_search_entry_new();
  f->count = gtk_label_new("");
  gtk_widget_set_margin_start(f->count, 6);
  // The callback captures the label itself, since the finder is still being made and needs nothing
  // else from the FindBar.
  f->finder = std::make_unique<PageFinder>(
      entry.view, [count = f->count](const std::string& text) { gtk_label_set_text(GTK_LABEL(count), text.c_str()); });
  gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(f->bar), TRUE);
  gtk_widget_set_valign(f->bar, GTK_ALIGN_START);
  // The window owns the FindBar from here on: GLib calls the deleter when the window's data is
  // cleared, so nobody else may delete it.
  g_object_set_data_full(G_OBJECT(entry.window), FIND_KEY, f, [](gpointer p) { delete static_cast<FindBar*>(p); });
  return *f;
}

void connect_find_bar(FindBar& bar, GtkWidget* previous, GtkWidget* next) {
  FindBar* f = &bar;
  g_signal_connect(f->search, "search-changed",
                   G_CALLBACK(+[](GtkSearchEntry*, gpointer p) { search(*static_cast<FindBar*>(p)); }), f);
  // Escape: the bar closes, which ends the search below.
  g_signal_connect(f->search, "stop-search", G_CALLBACK(+[](GtkSearchEntry*, gpointer p) {
                     gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(static_cast<FindBar*>(p)->bar), FALSE);
                   }),
                   f);
  g_signal_connect(previous, "clicked",
                   G_CALLBACK(+[](GtkButton*, gpointer p) { static_cast<FindBar*>(p)->finder->previous(); }), f);
  g_signal_connect(next, "clicked",
                   G_CALLBACK(+[](GtkButton*, gpointer p) { static_cast<FindBar*>(p)->finder->next(); }), f);
  // The close button and any other way the bar closes end the search too.
  g_signal_connect(f->bar, "notify::search-mode-enabled", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer p) {
                     auto& bar = *static_cast<FindBar*>(p);
                     if (!gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar.bar))) {
                       bar.finder->finish();
                       gtk_widget_grab_focus(GTK_WIDGET(bar.entry->view));
                     }
                   }),
                   f);
}

bool find_on_enter(FindBar& f, guint keyval, GdkModifierType state) {
  if (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter && keyval != GDK_KEY_ISO_Enter) return false;
  if (state & GDK_SHIFT_MASK) {
    f.finder->previous();
  } else {
    f.finder->next();
  }
  return true;
}

void open_find_bar(WindowEntry& entry) {
  // Null for a window that new_find_bar() was never called for; there is then nothing to open.
  auto* f = static_cast<FindBar*>(g_object_get_data(G_OBJECT(entry.window), FIND_KEY));
  if (!f) return;
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(f->bar), TRUE);
  gtk_widget_grab_focus(f->search);
  // Opening again on a search in progress selects its text for a new one.
  gtk_editable_select_region(GTK_EDITABLE(f->search), 0, -1);
  // Closing ended the last search, and unchanged text emits no "search-changed", so the search is
  // started again by hand.
  search(*f);
}

}  // namespace shell

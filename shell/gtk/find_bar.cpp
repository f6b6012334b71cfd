// Find in page: a search bar in its own row above the page drives the
// engine's find controller (shell/webkitgtk/page_finder.h). The bar takes no
// keys while it is closed (GTK 3: it is not wired to the window's key
// events; GTK 4: it has no key capture widget), so the page's own key
// handling sees every key but the window's shortcuts.
#include <memory>
#include <string>

#include "shell/gtk/compat.h"
#include "shell/gtk/window_parts.h"
#include "shell/ui_text.h"
#include "shell/webkitgtk/page_finder.h"

namespace shell {
namespace {

constexpr const char* FIND_KEY = "shell-find-bar";

// What a screen reader reads for each part: without it GTK 4 names them by
// their classes ("GtkSearchEntry", "GtkImage") and GTK 3 leaves the close
// button unnamed. The buttons' tooltips say the same to everyone else.
constexpr const char* ENTRY_NAME = text::FIND_ENTRY;
constexpr const char* PREVIOUS_NAME = text::FIND_PREVIOUS;
constexpr const char* NEXT_NAME = text::FIND_NEXT;
constexpr const char* CLOSE_NAME = text::FIND_CLOSE;

struct FindBar {
  WindowEntry* entry = nullptr;
  GtkWidget* bar = nullptr;     // the search bar
  GtkWidget* search = nullptr;  // its search entry
  GtkWidget* count = nullptr;   // the "n of m" label
  std::unique_ptr<PageFinder> finder;
};

void name_part(GtkWidget* part, const char* name, bool tooltip) {
  if (!part) return;
  if (tooltip) gtk_widget_set_tooltip_text(part, name);
  gtk::set_accessible_name(part, name);
}

// The search bar makes its close button itself and offers no way to it; it
// is the one button inside it in the theme's "close" class.
GtkWidget* close_button_in(GtkWidget* widget) {
#if GTK_MAJOR_VERSION >= 4
  if (GTK_IS_BUTTON(widget) && gtk_widget_has_css_class(widget, "close")) return widget;
  for (GtkWidget* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c)) {
    if (GtkWidget* found = close_button_in(c)) return found;
  }
  return nullptr;
#else
  if (GTK_IS_BUTTON(widget) && gtk_style_context_has_class(gtk_widget_get_style_context(widget), "close")) {
    return widget;
  }
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  struct Search {
    GtkWidget* found = nullptr;
  } search;
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* c, gpointer p) {
        auto& s = *static_cast<Search*>(p);
        if (!s.found) s.found = close_button_in(c);
      },
      &search);
  return search.found;
#endif
}

void search(FindBar& f) { f.finder->search(gtk::entry_text(f.search)); }

// Enter finds the next match, Shift+Enter the previous one; false for any
// other key, which is the entry's.
bool find_on_enter(FindBar& f, guint keyval, GdkModifierType state) {
  if (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter && keyval != GDK_KEY_ISO_Enter) return false;
  if (state & GDK_SHIFT_MASK) {
    f.finder->previous();
  } else {
    f.finder->next();
  }
  return true;
}

// Enter is seen on its way to the entry's text, which would take it as its
// own.
void watch_enter(FindBar& f) {
#if GTK_MAJOR_VERSION >= 4
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(
      keys, "key-pressed",
      G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer p) -> gboolean {
        return find_on_enter(*static_cast<FindBar*>(p), keyval, state);
      }),
      &f);
  gtk_widget_add_controller(f.search, keys);
#else
  g_signal_connect(f.search, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, gpointer p) -> gboolean {
                     return find_on_enter(*static_cast<FindBar*>(p), key->keyval, GdkModifierType(key->state));
                   }),
                   &f);
#endif
}

// What the bar's parts do and are called: typing searches, the arrows step,
// Escape and closing end the search.
void connect(FindBar& bar, GtkWidget* previous, GtkWidget* next) {
  FindBar* f = &bar;
  name_part(f->search, ENTRY_NAME, false);
  name_part(previous, PREVIOUS_NAME, true);
  name_part(next, NEXT_NAME, true);
  name_part(close_button_in(f->bar), CLOSE_NAME, true);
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
  watch_enter(bar);
}

}  // namespace

GtkWidget* make_find_bar(WindowEntry& entry) {
  // Kept with the window for as long as it lasts (open_find_bar finds it
  // there).
  auto* f = new FindBar{&entry};
  f->bar = gtk_search_bar_new();
  f->search = gtk_search_entry_new();
  f->count = gtk_label_new("");
  gtk_widget_set_margin_start(f->count, 6);
  f->finder = std::make_unique<PageFinder>(
      entry.view, [count = f->count](const std::string& text) { gtk_label_set_text(GTK_LABEL(count), text.c_str()); });
  gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(f->bar), TRUE);
  g_object_set_data_full(G_OBJECT(entry.window), FIND_KEY, f, [](gpointer p) { delete static_cast<FindBar*>(p); });

  gtk::set_width_chars(f->search, 30);
  GtkWidget* previous = gtk::icon_button("go-up-symbolic");
  GtkWidget* next = gtk::icon_button("go-down-symbolic");
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk::add_style_class(row, "linked");
  gtk::append(GTK_BOX(row), f->search);
  gtk::append(GTK_BOX(row), previous);
  gtk::append(GTK_BOX(row), next);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk::append(GTK_BOX(box), row);
  gtk::append(GTK_BOX(box), f->count);
  gtk::fill_search_bar(GTK_SEARCH_BAR(f->bar), box, f->search);
  connect(*f, previous, next);
  return f->bar;
}

void open_find_bar(WindowEntry& entry) {
  auto* f = static_cast<FindBar*>(g_object_get_data(G_OBJECT(entry.window), FIND_KEY));
  if (!f) return;
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(f->bar), TRUE);
  gtk_widget_grab_focus(f->search);
  // Opening again on a search in progress selects its text for a new one.
  gtk_editable_select_region(GTK_EDITABLE(f->search), 0, -1);
  search(*f);
}

}  // namespace shell

// Find in page (GTK 4): a search bar over the page driving the engine's find
// controller (shell/webkit/page_finder.h). The bar takes no keys while it is
// closed (it has no key capture widget), so the page's own key handling sees
// every key but the window's shortcuts.
#include <memory>
#include <string>

#include "shell/gtk4/window_parts.h"
#include "shell/webkit/page_finder.h"

namespace shell {
namespace {

constexpr const char* FIND_KEY = "shell-find-bar";

struct FindBar {
  WindowEntry* entry = nullptr;
  GtkWidget* bar = nullptr;
  GtkWidget* search = nullptr;
  GtkWidget* count = nullptr;
  std::unique_ptr<PageFinder> finder;
};

void search(FindBar& f) { f.finder->search(gtk_editable_get_text(GTK_EDITABLE(f.search))); }

}  // namespace

GtkWidget* make_find_bar(WindowEntry& entry) {
  auto* f = new FindBar{&entry};
  f->bar = gtk_search_bar_new();
  f->search = gtk_search_entry_new();
  gtk_editable_set_width_chars(GTK_EDITABLE(f->search), 30);
  f->count = gtk_label_new("");
  gtk_widget_set_margin_start(f->count, 6);
  f->finder = std::make_unique<PageFinder>(
      entry.view, [count = f->count](const std::string& text) { gtk_label_set_text(GTK_LABEL(count), text.c_str()); });
  GtkWidget* previous = gtk_button_new_from_icon_name("go-up-symbolic");
  GtkWidget* next = gtk_button_new_from_icon_name("go-down-symbolic");
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_add_css_class(row, "linked");
  gtk_box_append(GTK_BOX(row), f->search);
  gtk_box_append(GTK_BOX(row), previous);
  gtk_box_append(GTK_BOX(row), next);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_append(GTK_BOX(box), row);
  gtk_box_append(GTK_BOX(box), f->count);
  gtk_search_bar_set_child(GTK_SEARCH_BAR(f->bar), box);
  gtk_search_bar_connect_entry(GTK_SEARCH_BAR(f->bar), GTK_EDITABLE(f->search));
  gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(f->bar), TRUE);
  gtk_widget_set_valign(f->bar, GTK_ALIGN_START);
  g_object_set_data_full(G_OBJECT(entry.window), FIND_KEY, f, [](gpointer p) { delete static_cast<FindBar*>(p); });

  g_signal_connect(f->search, "search-changed",
                   G_CALLBACK(+[](GtkSearchEntry*, gpointer p) { search(*static_cast<FindBar*>(p)); }), f);
  // Enter finds the next match, Shift+Enter the previous one: seen on the
  // way to the entry's text, which would take Enter as its own.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(
      keys, "key-pressed",
      G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer p) -> gboolean {
        auto& bar = *static_cast<FindBar*>(p);
        if (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter && keyval != GDK_KEY_ISO_Enter) return FALSE;
        if (state & GDK_SHIFT_MASK) {
          bar.finder->previous();
        } else {
          bar.finder->next();
        }
        return TRUE;
      }),
      f);
  gtk_widget_add_controller(f->search, keys);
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

// Find in page (GTK 3): a search bar over the page driving the engine's find
// controller (shell/webkit/page_finder.h). The bar takes no keys while it is
// closed (it is not wired to the window's key events), so the page's own key
// handling sees every key but the window's shortcuts.
#include <memory>
#include <string>

#include "shell/gtk/window_parts.h"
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

void search(FindBar& f) { f.finder->search(gtk_entry_get_text(GTK_ENTRY(f.search))); }

}  // namespace

GtkWidget* make_find_bar(WindowEntry& entry) {
  auto* f = new FindBar{&entry};
  f->bar = gtk_search_bar_new();
  f->search = gtk_search_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(f->search), 30);
  f->count = gtk_label_new("");
  gtk_widget_set_margin_start(f->count, 6);
  f->finder = std::make_unique<PageFinder>(
      entry.view, [count = f->count](const std::string& text) { gtk_label_set_text(GTK_LABEL(count), text.c_str()); });
  GtkWidget* previous = gtk_button_new_from_icon_name("go-up-symbolic", GTK_ICON_SIZE_BUTTON);
  GtkWidget* next = gtk_button_new_from_icon_name("go-down-symbolic", GTK_ICON_SIZE_BUTTON);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(row), GTK_STYLE_CLASS_LINKED);
  gtk_box_pack_start(GTK_BOX(row), f->search, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), previous, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), next, FALSE, FALSE, 0);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), f->count, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(f->bar), box);
  gtk_search_bar_connect_entry(GTK_SEARCH_BAR(f->bar), GTK_ENTRY(f->search));
  gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(f->bar), TRUE);
  gtk_widget_set_valign(f->bar, GTK_ALIGN_START);
  g_object_set_data_full(G_OBJECT(entry.window), FIND_KEY, f, [](gpointer p) { delete static_cast<FindBar*>(p); });

  g_signal_connect(f->search, "search-changed",
                   G_CALLBACK(+[](GtkSearchEntry*, gpointer p) { search(*static_cast<FindBar*>(p)); }), f);
  // Enter finds the next match, Shift+Enter the previous one.
  g_signal_connect(
      f->search, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, gpointer p) -> gboolean {
        auto& bar = *static_cast<FindBar*>(p);
        if (key->keyval != GDK_KEY_Return && key->keyval != GDK_KEY_KP_Enter && key->keyval != GDK_KEY_ISO_Enter)
          return FALSE;
        if (key->state & GDK_SHIFT_MASK) {
          bar.finder->previous();
        } else {
          bar.finder->next();
        }
        return TRUE;
      }),
      f);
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

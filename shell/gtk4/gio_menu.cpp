#include "shell/gtk4/gio_menu.h"

#include <utility>

namespace shell {

SectionedMenu::SectionedMenu() : menu_(g_menu_new()), section_(g_menu_new()) {}

SectionedMenu::~SectionedMenu() {
  g_object_unref(section_);
  g_object_unref(menu_);
}

void SectionedMenu::add(GMenuItem* item) {
  g_menu_append_item(section_, item);
  g_object_unref(item);
}

void SectionedMenu::separate() {
  // Separators at either end, or two in a row, have nothing to separate.
  if (g_menu_model_get_n_items(G_MENU_MODEL(section_)) == 0) return;
  g_menu_append_section(menu_, nullptr, G_MENU_MODEL(section_));
  g_object_unref(section_);
  section_ = g_menu_new();
}

GMenu* SectionedMenu::take() {
  separate();
  GMenu* out = menu_;
  menu_ = g_menu_new();
  return out;
}

std::string literal_label(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '_') out += '_';
    out += c;
  }
  return out;
}

GdkTexture* texture_of(const Image& image) {
  if (!image.width || !image.height || image.rgba.size() != std::size_t(image.width) * image.height * 4) {
    return nullptr;
  }
  GBytes* pixels = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkTexture* texture = gdk_memory_texture_new(int(image.width), int(image.height), GDK_MEMORY_R8G8B8A8, pixels,
                                               std::size_t(image.width) * 4);
  g_bytes_unref(pixels);
  return texture;
}

namespace {

struct Closing {
  GDestroyNotify closed;
  gpointer data;
};

void closed(GtkPopover* popover, gpointer data) {
  // An item's action runs as the menu closes, so the menu goes once the
  // main loop is idle again.
  struct Gone {
    GtkWidget* popover;
    Closing closing;
  };
  auto& closing = *static_cast<Closing*>(data);
  auto* gone = new Gone{GTK_WIDGET(g_object_ref(popover)), std::exchange(closing, Closing{})};
  g_idle_add(
      [](gpointer p) -> gboolean {
        auto* g = static_cast<Gone*>(p);
        if (gtk_widget_get_parent(g->popover)) gtk_widget_unparent(g->popover);
        g_object_unref(g->popover);
        if (g->closing.closed) g->closing.closed(g->closing.data);
        delete g;
        return G_SOURCE_REMOVE;
      },
      gone);
}

}  // namespace

void pop_up_model(GtkWidget* parent, GMenuModel* model, const char* prefix, GActionGroup* actions,
                  const GdkRectangle& at, GDestroyNotify on_closed, gpointer data) {
  // Submenus open beside their item, as GTK 3's do, rather than in its place.
  GtkWidget* popover = gtk_popover_menu_new_from_model_full(model, GTK_POPOVER_MENU_NESTED);
  gtk_widget_insert_action_group(popover, prefix, actions);
  gtk_widget_set_parent(popover, parent);
  gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
  gtk_widget_set_halign(popover, GTK_ALIGN_START);
  gtk_popover_set_pointing_to(GTK_POPOVER(popover), &at);
  g_signal_connect_data(
      popover, "closed", G_CALLBACK(closed), new Closing{on_closed, data},
      [](gpointer c, GClosure*) { delete static_cast<Closing*>(c); }, GConnectFlags(0));
  gtk_popover_popup(GTK_POPOVER(popover));
  // As GTK 3's menus do, the menu opens with no item chosen, and the first
  // Down chooses the first; GTK 4 would put the focus on the first item
  // whenever the menu's window had none to give back.
  gtk_widget_set_focusable(popover, TRUE);
  gtk_widget_grab_focus(popover);
}

}  // namespace shell

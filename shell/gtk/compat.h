// Internal to the GTK toolkits: the calls that GTK 3 and GTK 4 make
// differently for the same thing, one function each, so that the files
// both compile say what they do once. Each function holds both toolkits'
// call side by side: a change to one is seen beside the other.
#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "shell/window.h"

namespace shell::gtk {

inline bool init() {
#if GTK_MAJOR_VERSION >= 4
  return gtk_init_check();
#else
  return gtk_init_check(nullptr, nullptr);
#endif
}

// A toplevel window, not yet shown.
inline GtkWindow* new_window() {
#if GTK_MAJOR_VERSION >= 4
  return GTK_WINDOW(gtk_window_new());
#else
  return GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
#endif
}

inline void set_child(GtkWindow* window, GtkWidget* child) {
#if GTK_MAJOR_VERSION >= 4
  gtk_window_set_child(window, child);
#else
  gtk_container_add(GTK_CONTAINER(window), child);
#endif
}

// Shows a window made with new_window() for the first time, with
// everything in it.
inline void show_new(GtkWindow* window) {
#if GTK_MAJOR_VERSION >= 4
  gtk_window_present(window);
#else
  gtk_widget_show_all(GTK_WIDGET(window));
#endif
}

inline void destroy(GtkWindow* window) {
#if GTK_MAJOR_VERSION >= 4
  gtk_window_destroy(window);
#else
  gtk_widget_destroy(GTK_WIDGET(window));
#endif
}

inline void minimise(GtkWindow* window) {
#if GTK_MAJOR_VERSION >= 4
  gtk_window_minimize(window);
#else
  gtk_window_iconify(window);
#endif
}

inline void unminimise(GtkWindow* window) {
#if GTK_MAJOR_VERSION >= 4
  gtk_window_unminimize(window);
#else
  gtk_window_deiconify(window);
#endif
}

inline bool is_fullscreen(GtkWindow* window) {
#if GTK_MAJOR_VERSION >= 4
  return gtk_window_is_fullscreen(window);
#else
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
#endif
}

// The signals after which a window's size, or its being maximised, may have
// changed; each one's handler takes the window, a pointer and its data.
inline constexpr const char* SIZE_SIGNALS[] = {
#if GTK_MAJOR_VERSION >= 4
    "notify::default-width",
    "notify::default-height",
    "notify::maximized",
#else
    // GTK 3 leaves the default size as it was asked for: what the window
    // manager made of the window reaches it as its allocation.
    "size-allocate",
    "notify::is-maximized",
#endif
};

// The size a window returns to when it is no longer maximised, tiled or
// full screen, its content's as WindowSpec's; nothing when GTK cannot say.
inline std::optional<Size> restored_size(GtkWindow* window) {
  Size size;
#if GTK_MAJOR_VERSION >= 4
  // GTK 4 keeps it as the default size, which it takes from each size the
  // window has in none of those states. A title bar the window draws itself
  // (gtk4/window_fit.cpp) counts in it.
  gtk_window_get_default_size(window, &size.width, &size.height);
  if (GtkWidget* bar = gtk_window_get_titlebar(window); bar && gtk_widget_get_visible(bar)) {
    int bar_height = 0;
    gtk_widget_measure(bar, GTK_ORIENTATION_VERTICAL, size.width, nullptr, &bar_height, nullptr, nullptr);
    size.height -= bar_height;
  }
#else
  // GTK 3 knows only the size the window has now.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  constexpr auto OTHER_SIZE = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED;
  if (!gdk || (gdk_window_get_state(gdk) & OTHER_SIZE) != 0) return std::nullopt;
  gtk_window_get_size(window, &size.width, &size.height);
#endif
  if (size.width <= 0 || size.height <= 0) return std::nullopt;
  return size;
}

// The size GTK last gave the widget, in logical pixels.
inline int width(GtkWidget* widget) {
#if GTK_MAJOR_VERSION >= 4
  return gtk_widget_get_width(widget);
#else
  return gtk_widget_get_allocated_width(widget);
#endif
}

inline int height(GtkWidget* widget) {
#if GTK_MAJOR_VERSION >= 4
  return gtk_widget_get_height(widget);
#else
  return gtk_widget_get_allocated_height(widget);
#endif
}

// The icon theme windows' icons come from; null without a display.
inline GtkIconTheme* icon_theme() {
#if GTK_MAJOR_VERSION >= 4
  GdkDisplay* display = gdk_display_get_default();
  return display ? gtk_icon_theme_get_for_display(display) : nullptr;
#else
  return gtk_icon_theme_get_default();
#endif
}

// The colour the theme gives the widget's text.
inline GdkRGBA text_colour(GtkWidget* widget) {
  GdkRGBA colour{0, 0, 0, 1};
#if GTK_MAJOR_VERSION >= 4
  // The one way GTK 4.8 has to ask; its successor is GTK 4.10's.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_style_context_get_color(gtk_widget_get_style_context(widget), &colour);
  G_GNUC_END_IGNORE_DEPRECATIONS
#else
  gtk_style_context_get_color(gtk_widget_get_style_context(widget), GTK_STATE_FLAG_NORMAL, &colour);
#endif
  return colour;
}

// A box's next child at its natural size; with `expand`, it takes the room
// the others leave.
inline void append(GtkBox* box, GtkWidget* child, bool expand = false) {
#if GTK_MAJOR_VERSION >= 4
  if (expand) gtk_widget_set_hexpand(child, TRUE);
  gtk_box_append(box, child);
#else
  gtk_box_pack_start(box, child, expand, expand, 0);
#endif
}

// Takes `child` out of `box`, which held the only reference: it goes.
inline void remove([[maybe_unused]] GtkBox* box, GtkWidget* child) {
#if GTK_MAJOR_VERSION >= 4
  gtk_box_remove(box, child);
#else
  gtk_widget_destroy(child);
#endif
}

inline void set_child(GtkRevealer* revealer, GtkWidget* child) {
#if GTK_MAJOR_VERSION >= 4
  gtk_revealer_set_child(revealer, child);
#else
  gtk_container_add(GTK_CONTAINER(revealer), child);
#endif
}

// A widget that shows only when it is made visible itself: GTK 3's
// show_all, which shows a new row, passes it by.
inline GtkWidget* shown_when_asked(GtkWidget* widget, bool visible) {
#if GTK_MAJOR_VERSION < 4
  gtk_widget_set_no_show_all(widget, TRUE);
#endif
  gtk_widget_set_visible(widget, visible);
  return widget;
}

// Shows a widget and everything in it that does not wait to be asked (GTK 4
// shows new widgets as they are).
inline void show_all([[maybe_unused]] GtkWidget* widget) {
#if GTK_MAJOR_VERSION < 4
  gtk_widget_show_all(widget);
#endif
}

inline void add_style_class(GtkWidget* widget, const char* name) {
#if GTK_MAJOR_VERSION >= 4
  gtk_widget_add_css_class(widget, name);
#else
  gtk_style_context_add_class(gtk_widget_get_style_context(widget), name);
#endif
}

// A button showing the theme's icon `name`, at a button's size.
inline GtkWidget* icon_button(const char* name) {
#if GTK_MAJOR_VERSION >= 4
  return gtk_button_new_from_icon_name(name);
#else
  return gtk_button_new_from_icon_name(name, GTK_ICON_SIZE_BUTTON);
#endif
}

// The same without a frame of its own.
inline GtkWidget* flat_icon_button(const char* name) {
  GtkWidget* button = icon_button(name);
#if GTK_MAJOR_VERSION >= 4
  gtk_button_set_has_frame(GTK_BUTTON(button), FALSE);
#else
  gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
#endif
  return button;
}

// What a screen reader reads for the widget.
inline void set_accessible_name(GtkWidget* widget, const char* name) {
#if GTK_MAJOR_VERSION >= 4
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
#else
  atk_object_set_name(gtk_widget_get_accessible(widget), name);
#endif
}

// A text entry's (a search entry's) text and its width in characters.
inline const char* entry_text(GtkWidget* entry) {
#if GTK_MAJOR_VERSION >= 4
  return gtk_editable_get_text(GTK_EDITABLE(entry));
#else
  return gtk_entry_get_text(GTK_ENTRY(entry));
#endif
}

inline void set_width_chars(GtkWidget* entry, int chars) {
#if GTK_MAJOR_VERSION >= 4
  gtk_editable_set_width_chars(GTK_EDITABLE(entry), chars);
#else
  gtk_entry_set_width_chars(GTK_ENTRY(entry), chars);
#endif
}

// The search bar's one child, and the entry it searches with.
inline void fill_search_bar(GtkSearchBar* bar, GtkWidget* child, GtkWidget* entry) {
#if GTK_MAJOR_VERSION >= 4
  gtk_search_bar_set_child(bar, child);
  gtk_search_bar_connect_entry(bar, GTK_EDITABLE(entry));
#else
  gtk_container_add(GTK_CONTAINER(bar), child);
  gtk_search_bar_connect_entry(bar, GTK_ENTRY(entry));
#endif
}

}  // namespace shell::gtk

// Internal to the GTK 4 backend: menus as GTK 4 draws them, a GMenu whose
// items name actions of a group made with it, shown in a popover.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "shell/image.h"

namespace shell {

// A menu being filled. Items go into its current section: GTK 4 draws a
// separator between sections, so a separator closes the section.
class SectionedMenu {
 public:
  SectionedMenu();
  ~SectionedMenu();
  SectionedMenu(const SectionedMenu&) = delete;
  SectionedMenu& operator=(const SectionedMenu&) = delete;

  void add(GMenuItem* item);  // takes the item
  void separate();
  // The menu so far, for the caller to keep; the builder starts again empty.
  GMenu* take();

 private:
  GMenu* menu_;
  GMenu* section_;
};

// The label shown as written: GTK 4's menus read "_" as the access-key marker.
std::string literal_label(const std::string& text);

// The image as a texture (which is a GIcon too), or null when it has no
// pixels.
GdkTexture* texture_of(const Image& image);

// Pops up `model` over `parent`, its top left corner at `at` (in `parent`'s
// coordinates), its actions those of `actions` under `prefix`. The menu
// goes once it has closed, and `closed` is called with `data` then (both
// may be null).
void pop_up_model(GtkWidget* parent, GMenuModel* model, const char* prefix, GActionGroup* actions,
                  const GdkRectangle& at, GDestroyNotify closed, gpointer data);

}  // namespace shell

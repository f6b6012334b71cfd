// Internal to the GTK toolkits: find in page, the part both share. A search
// bar in its own row above the page drives the engine's find controller
// (shell/webkitgtk/page_finder.h); each toolkit's find_bar.cpp lays the bar
// out and hands it Enter, in its own terms, and this file does the rest.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "shell/webkitgtk/page_finder.h"

namespace shell {

struct WindowEntry;

struct FindBar {
  WindowEntry* entry = nullptr;
  GtkWidget* bar = nullptr;     // the search bar, to lay out
  GtkWidget* search = nullptr;  // its search entry
  GtkWidget* count = nullptr;   // the "n of m" label
  std::unique_ptr<PageFinder> finder;
};

// The bar's parts for `entry`'s page, kept with the window for as long as
// it lasts (open_find_bar finds them there).
FindBar& new_find_bar(WindowEntry& entry);
// What the bar's parts do and are called: typing searches, the arrows step,
// Escape and closing end the search. After the toolkit has laid them out.
void connect_find_bar(FindBar& f, GtkWidget* previous, GtkWidget* next);
// Enter finds the next match, Shift+Enter the previous one; false for any
// other key, which is the entry's.
bool find_on_enter(FindBar& f, guint keyval, GdkModifierType state);

}  // namespace shell

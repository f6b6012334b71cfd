/*
 * Checks the table of standard menu items, the default menu built from it, and the window
 * shortcuts against the keys that text editing needs. A row can be reached by its page name or by
 * its role, and both ways must lead to the same object, so addresses are compared. The default
 * menu must agree with those rows in label and shortcut.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/app_menu.h"
#include "shell/gtk/accelerator.h"
#include "shell/standard_items.h"

namespace shell {
namespace {

// label_of puts the product name into the labels that carry one, such as "Quit Quillon", and
// leaves the others as they are.
TEST(StandardItems, AreFoundByThePageNameWithTheirLabelAndShortcut) {
  const auto P = Accelerator::Primary;
  const struct {
    const char* name;
    MenuRole role;
    const char* label;
    std::optional<Accelerator> shortcut;
    bool mac_only;
  } cases[] = {
      {"quit", MenuRole::Quit, "Quit Quillon", character_key(P, 'q'), false},
      {"about", MenuRole::About, "About Quillon", std::nullopt, false},
      {"hide", MenuRole::Hide, "Hide Quillon", std::nullopt, false},
      {"close_window", MenuRole::CloseWindow, "Close Window", character_key(P, 'w'), false},
      {"select_all", MenuRole::SelectAll, "Select All", character_key(P, 'a'), false},
      {"redo", MenuRole::Redo, "Redo", character_key(P | Accelerator::Shift, 'z'), false},
      {"fullscreen", MenuRole::ToggleFullScreen, "Toggle Full Screen", named_key(0, NamedKey::F11), false},
      {"minimize", MenuRole::Minimise, "Minimize", std::nullopt, false},
      {"maximize", MenuRole::Zoom, "Zoom", std::nullopt, false},
      {"separator", MenuRole::Separator, "", std::nullopt, false},
      {"services", MenuRole::Services, "Services", std::nullopt, true},
      {"hide_others", MenuRole::HideOthers, "Hide Others", std::nullopt, true},
      {"show_all", MenuRole::ShowAll, "Show All", std::nullopt, true},
      {"bring_all_to_front", MenuRole::BringAllToFront, "Bring All to Front", std::nullopt, true},
  };
  for (const auto& c : cases) {
    const StandardItem* item = find_standard_item(c.name);
    // The lines below dereference item, so a missing name has to end the test here.
    ASSERT_NE(item, nullptr) << c.name;
    EXPECT_EQ(item->role, c.role) << c.name;
    EXPECT_EQ(&standard_item(c.role), item) << c.name;
    EXPECT_EQ(label_of(*item, "Quillon"), c.label) << c.name;
    EXPECT_EQ(item->shortcut, c.shortcut) << c.name;
    EXPECT_EQ(item->mac_only, c.mac_only) << c.name;
  }
  // Names match exactly: "Quit" differs in case, "copy " has a trailing space, and "zoom" is a
  // label's word whose page name is "maximize".
  for (const char* unknown : {"", "Quit", "minimise", "copy ", "zoom", "toggle_fullscreen"}) {
    EXPECT_EQ(find_standard_item(unknown), nullptr) << unknown;
  }
  // One row a role, one role a name.
  std::set<std::string_view> names;
  for (const auto& item : standard_items()) {
    // If two rows shared a role, the lookup could return only one of them and the other would fail
    // here.
    EXPECT_EQ(&standard_item(item.role), &item) << item.name;
    EXPECT_TRUE(names.insert(item.name).second) << item.name;
  }
}

TEST(DefaultAppMenu, ShowsTheStandardItemsForTheProduct) {
  const auto menu = default_app_menu("Quillon");
  std::vector<std::string> titles;
  for (const auto& section : menu) titles.push_back(section.title);
  // The inner parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(titles, (std::vector<std::string>{"Quillon", "File", "Edit", "View", "Window", "Help"}));
  for (const auto& section : menu) {
    for (const auto& entry : section.entries) {
      EXPECT_EQ(entry.label, label_of(standard_item(entry.role), "Quillon"));
      EXPECT_EQ(entry.shortcut, standard_item(entry.role).shortcut);
    }
  }
  // Quit closes the first section, the one titled with the product name.
  EXPECT_EQ(menu[0].entries.back().label, "Quit Quillon");
}

// Fails when a shortcut added to window_shortcuts() would take a key away from a text field. A
// shortcut on Primary and Z, for example, becomes the same pair as "Ctrl+Z" and is found in the
// set.
TEST(WindowShortcuts, TakeNoKeyThatTextEditingUses) {
  // Compared as GTK takes them, where Primary and Control are one key.
  std::set<std::pair<guint, unsigned>> editing;
  for (const char* key : {"Ctrl+A", "Ctrl+B", "Ctrl+C", "Ctrl+H", "Ctrl+I", "Ctrl+K", "Ctrl+M", "Ctrl+U", "Ctrl+V",
                          "Ctrl+X", "Ctrl+Y", "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Left", "Ctrl+Right", "Ctrl+Backspace",
                          "Ctrl+Delete", "Ctrl+Home", "Ctrl+End"}) {
    // The optional is dereferenced unchecked, so a key added to this list must be one the parser
    // accepts.
    const auto gtk = to_gtk(*parse_accelerator(key));
    editing.insert({gtk.key, gtk.modifiers});
  }
  for (const auto& s : window_shortcuts()) {
    const auto gtk = to_gtk(s.accelerator);
    // Absence from the set proves nothing for a keyval of 0, so it is ruled out first.
    EXPECT_NE(gtk.key, 0u);
    EXPECT_FALSE(editing.count({gtk.key, gtk.modifiers})) << gdk_keyval_name(gtk.key) << " with modifiers "
                                                          << gtk.modifiers;
  }
  // Ctrl+H and Ctrl+M are among the editing keys above, and these two roles carry no shortcut at
  // all.
  EXPECT_FALSE(standard_item(MenuRole::Hide).shortcut.has_value());
  EXPECT_FALSE(standard_item(MenuRole::Minimise).shortcut.has_value());
}

}  // namespace
}  // namespace shell

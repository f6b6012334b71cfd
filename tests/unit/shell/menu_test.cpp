/*
 * Checks menus from the table of standard items up to the handles an application uses. The table
 * gives each role its name, label and shortcut, and the default menu is built from it. Below the
 * handles lies a tree of shared MenuNode objects, in which one node may be placed several times;
 * the tree functions search, edit and count it. Menu and MenuItem wrap those nodes with a stricter
 * rule, one menu at a time for an item, and pass a choice on to the menu's listener and then to
 * the application's handler.
 */
#include "shell/menu.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/app.h"
#include "shell/app_core.h"
#include "shell/app_menu.h"
#include "shell/menu_model.h"
#include "shell/menu_state.h"
#include "shell/standard_items.h"

namespace shell {
namespace {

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
    // The checks below dereference the item, so a missing name has to end the test here.
    ASSERT_NE(item, nullptr) << c.name;
    EXPECT_EQ(item->role, c.role) << c.name;
    // Compares addresses: the lookups by name and by role must lead to the same row, not to equal
    // copies.
    EXPECT_EQ(&standard_item(c.role), item) << c.name;
    EXPECT_EQ(label_of(*item, "Quillon"), c.label) << c.name;
    EXPECT_EQ(item->shortcut, c.shortcut) << c.name;
    EXPECT_EQ(item->mac_only, c.mac_only) << c.name;
  }
  // Names match exactly. Case counts, a trailing space is not trimmed, and a role's or label's
  // wording is no substitute: the Zoom role is found as "maximize", not "zoom".
  for (const char* unknown : {"", "Quit", "minimise", "copy ", "zoom", "toggle_fullscreen"}) {
    EXPECT_EQ(find_standard_item(unknown), nullptr) << unknown;
  }
  // One row a role, one role a name.
  std::set<std::string_view> names;
  for (const auto& item : standard_items()) {
    // If two rows had the same role, standard_item() could return only one of them and the other's
    // address would differ.
    EXPECT_EQ(&standard_item(item.role), &item) << item.name;
    EXPECT_TRUE(names.insert(item.name).second) << item.name;
  }
}

TEST(DefaultAppMenu, ShowsTheStandardItemsForTheProduct) {
  const auto menu = default_app_menu("Quillon");
  std::vector<std::string> titles;
  for (const auto& section : menu) titles.push_back(section.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Quillon", "File", "Edit", "View", "Window", "Help"}));
  for (const auto& section : menu) {
    for (const auto& entry : section.entries) {
      // Labels and shortcuts must equal the table's for every entry, so a change to a row has to
      // show up in the default menu too.
      EXPECT_EQ(entry.label, label_of(standard_item(entry.role), "Quillon"));
      EXPECT_EQ(entry.shortcut, standard_item(entry.role).shortcut);
    }
  }
  EXPECT_EQ(menu[0].entries.back().label, "Quit Quillon");
}

using Kind = MenuNode::Kind;

// Children are shared pointers, so a test can put one node in several places and compare it by
// address afterwards.
std::shared_ptr<MenuNode> node(Kind type, std::string id, std::vector<std::shared_ptr<MenuNode>> children = {}) {
  auto n = std::make_shared<MenuNode>(type);
  n->id = std::move(id);
  n->children = std::move(children);
  return n;
}

std::vector<std::string> ids(const MenuNode& menu) {
  std::vector<std::string> out;
  for (const auto& c : menu.children) out.push_back(c->id);
  return out;
}

// Searching by id and testing for containment are different questions: find_by_id() compares ids
// and returns the first match, while holds() looks for one particular node. Both go through nested
// submenus and leave out the menu they start from.
TEST(MenuTree, FindsByIdDepthFirstAndKnowsWhatItHolds) {
  auto deep = node(Kind::Item, "x");
  auto sub = node(Kind::Submenu, "sub", {node(Kind::Item, "a"), node(Kind::Submenu, "inner", {deep})});
  auto later = node(Kind::Item, "x");
  auto top = node(Kind::Menu, "top", {sub, later});
  EXPECT_EQ(find_by_id(*top, "x"), deep);  // the one inside the first submenu, not the later one
  EXPECT_EQ(find_by_id(*top, "inner")->id, "inner");
  EXPECT_EQ(find_by_id(*top, "top"), nullptr);  // a menu is not below itself
  EXPECT_EQ(find_by_id(*top, "y"), nullptr);
  EXPECT_TRUE(holds(*top, deep.get()));
  // The submenu does contain a node with the id "x", but not this one, so the answer has to rest
  // on the node's identity.
  EXPECT_FALSE(holds(*sub, later.get()));
  EXPECT_FALSE(holds(*top, top.get()));
}

TEST(MenuTree, RefusesTopLevelMenusAndCycles) {
  auto inner = node(Kind::Submenu, "inner");
  auto outer = node(Kind::Submenu, "outer", {inner});
  auto top = node(Kind::Menu, "top", {outer});
  EXPECT_TRUE(check_can_hold(*top, *node(Kind::Item, "i")));
  EXPECT_TRUE(check_can_hold(*inner, *node(Kind::Submenu, "s")));
  EXPECT_TRUE(check_can_hold(*top, *inner));  // a second placement is fine
  EXPECT_FALSE(check_can_hold(*outer, *node(Kind::Menu, "m")));
  // A menu placed in itself, or in something it already contains, would make a loop, and a walk
  // down the tree would never end. Here outer holds inner, so inner must refuse outer.
  EXPECT_FALSE(check_can_hold(*inner, *inner));
  EXPECT_FALSE(check_can_hold(*inner, *outer));
}

TEST(MenuTree, InsertsRemovesAndClampsPositions) {
  auto a = node(Kind::Item, "a"), b = node(Kind::Item, "b"), c = node(Kind::Item, "c");
  auto menu = node(Kind::Menu, "m");
  // The return value is the index where the first inserted node landed, after any clamping.
  EXPECT_EQ(insert(*menu, 0, std::vector{a, b}), 0u);
  EXPECT_EQ(insert(*menu, 99, std::vector{a}), 2u);  // past the end: at the end
  // Inserting at 1 moves the later nodes up: a, b, a becomes a, c, b, a.
  EXPECT_EQ(insert(*menu, 1, std::vector{c}), 1u);
  EXPECT_EQ(ids(*menu), (std::vector<std::string>{"a", "c", "b", "a"}));
  EXPECT_TRUE(remove(*menu, a.get()));  // its first placement only
  EXPECT_EQ(ids(*menu), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_FALSE(remove(*menu, node(Kind::Item, "z").get()));
  // The count is clamped as well: from position 1 of c, b, a only two nodes are left to erase, not
  // 99.
  erase(*menu, 1, 99);
  EXPECT_EQ(ids(*menu), (std::vector<std::string>{"c"}));
  // A position past the end erases nothing, unlike insert(), which falls back to the end.
  erase(*menu, 5);
  EXPECT_EQ(ids(*menu), (std::vector<std::string>{"c"}));
}

TEST(MenuTree, CountsEveryPlacementAgainstTheLimit) {
  auto sub = node(Kind::Submenu, "sub");
  for (int i = 0; i < 100; ++i) sub->children.push_back(node(Kind::Item, "i"));
  auto top = node(Kind::Menu, "top");
  top->children.assign(40, sub);
  ShownEntries shown;
  EXPECT_EQ(shown.of(*sub), 100u);
  // Each placement of the submenu counts as itself plus its 100 items, so 40 placements show 40 x
  // 101 = 4040 entries, although only one submenu node exists.
  EXPECT_EQ(shown.of(*top), 40u * 101);
  EXPECT_FALSE(shown.too_many(*top));
  top->children.push_back(sub);
  // The 41st placement brings the count to 4141, which is over the limit. A new ShownEntries is
  // used because the tree has changed since the first one counted it.
  EXPECT_TRUE(ShownEntries().too_many(*top));

  // Each level placing the one below twice would show 2^40 entries: the
  // count stops at the limit, and every level is walked once.
  auto level = node(Kind::Submenu, "0", {node(Kind::Item, "leaf")});
  // A level shows twice the one below plus that level's own two entries: 1, 4, 10, 22 and so on.
  for (int i = 1; i <= 40; ++i) level = node(Kind::Submenu, std::to_string(i), {level, level});
  // One above the limit is all that is needed to answer "too many", and stopping there keeps the
  // sum from growing with the depth.
  EXPECT_EQ(ShownEntries().of(*level), MAX_SHOWN_ENTRIES + 1);
}

TEST(MenuTree, LabelsAStandardItemWithoutTextByItsRole) {
  auto quit = node(Kind::Standard, "q");
  quit->role = MenuRole::Quit;
  EXPECT_EQ(label_of(*quit, "Quillon"), "Quit Quillon");
  // A text of the item's own wins over the label of its role. An ordinary item has no role to fall
  // back on, so without text its label stays empty.
  quit->text = "Leave";
  EXPECT_EQ(label_of(*quit, "Quillon"), "Leave");
  EXPECT_EQ(label_of(*node(Kind::Item, "i"), "Quillon"), "");
}

std::vector<std::string> ids(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.id());
  return out;
}

// The tree allows a second placement of a node, but the handles do not. An item is taken when a
// menu is created with it or has it appended, and is free again once that menu is gone or its
// creation has failed.
TEST(MenuHandles, HoldAnItemInOneMenuAtATime) {
  const AppHandle app(std::make_shared<AppCore>());
  auto item = [&](const char* id) { return *MenuItem::create(app, id, id, true); };
  auto a = item("a"), b = item("b"), c = item("c"), d = item("d");
  auto menu = Menu::create(app, {a, b});
  ASSERT_TRUE(menu.ok()) << menu.error().message;
  EXPECT_EQ(ids(menu->items()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(menu->append(a).error().message, "menu item \"a\" is already in a menu");
  EXPECT_FALSE(Menu::create(app, {b}).ok());
  // The same item twice in one list is refused too, and the failed attempt must not keep hold of
  // c, which is appended next.
  EXPECT_FALSE(Menu::create(app, {c, c}).ok());
  EXPECT_TRUE(menu->append(c).ok());  // the menu that refused it has gone
  EXPECT_EQ(ids(menu->items()), (std::vector<std::string>{"a", "b", "c"}));
  { auto other = Menu::create(app, {d}); }
  EXPECT_TRUE(Menu::create(app, {d}).ok());  // so has the one that held it
  // The handles' items are the model's tree.
  ASSERT_EQ(menu->state()->root->children.size(), 3u);
  // The handle and the tree share one node, so the pointers are equal and there is no copy that
  // could fall out of step.
  EXPECT_EQ(menu->state()->root->children[2], c.state()->node);
}

TEST(MenuHandles, ReadShortcutsByTheAcceleratorGrammar) {
  const AppHandle app(std::make_shared<AppCore>());
  auto quit = MenuItem::create(app, "quit", "Quit", true, "CmdOrCtrl+Q");
  ASSERT_TRUE(quit.ok());
  // CmdOrCtrl is read as the Primary modifier, and the capital Q becomes the lower-case key
  // without adding Shift.
  EXPECT_EQ(quit->state()->node->accelerator, character_key(Accelerator::Primary, 'q'));
  // An empty shortcut text means no shortcut and is not an error. A modifier with no key after it
  // is one, and its message names both the item and the text.
  auto none = MenuItem::create(app, "none", "None", true, "");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->state()->node->accelerator.has_value());
  auto bad = MenuItem::create(app, "bad", "Bad", true, "Ctrl+");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "menu item \"bad\": invalid accelerator \"Ctrl+\"");
}

TEST(MenuHandles, AChosenItemReachesWhatShowsTheMenuAndThenTheRunHandler) {
  auto core = std::make_shared<AppCore>();
  const AppHandle app(core);
  std::vector<std::string> seen;
  // The handler sits on the core that the app handle shares. It notes menu events only, so other
  // run events cannot upset the expected list.
  core->handler = [&](const AppHandle&, const RunEvent& e) {
    if (e.kind == RunEvent::Kind::MenuEvent) seen.push_back("run");
  };
  auto menu =
      Menu::create(app, {*MenuItem::create(app, "show", "Show", true), *MenuItem::create(app, "quit", "Quit", true)});
  ASSERT_TRUE(menu.ok());
  auto& state = *menu->state();
  state.on_event = [&](const MenuEvent& e) { seen.push_back(e.id); };
  // Stands in for the user's click on the second item. The test sets only on_event; on_choice is
  // already in place on the created menu and has to call on_event first and the run handler
  // second.
  state.on_choice(state.root->children[1], "", std::nullopt);
  EXPECT_EQ(seen, (std::vector<std::string>{"quit", "run"}));
}

}  // namespace
}  // namespace shell

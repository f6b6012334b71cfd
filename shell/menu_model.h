// Menus as trees of nodes: the one form every menu has before a backend
// draws it (as a window's menu bar, a context menu, a tray icon's menu).
// A node may sit in several menus, or twice in one; each placement shows.
// Whoever changes a tree that is shown asks for it to be drawn again.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/accelerator.h"
#include "shell/image.h"
#include "shell/result.h"
#include "shell/standard_items.h"

namespace shell {

struct MenuNode {
  enum class Kind { Menu, Submenu, Item, Check, Icon, Standard };

  explicit MenuNode(Kind type = Kind::Item) : type(type) {}
  virtual ~MenuNode() = default;

  // Whether it holds items: a top-level menu or a submenu.
  bool is_menu() const { return type == Kind::Menu || type == Kind::Submenu; }

  Kind type;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;  // Kind::Check
  std::optional<Accelerator> accelerator;
  std::optional<Image> icon;
  MenuRole role = MenuRole::Separator;              // Kind::Standard
  std::vector<std::shared_ptr<MenuNode>> children;  // menus only
};

// What choosing an item does. `window` is the window whose menu showed it,
// empty for a menu of no window (a tray icon's); `now_checked` is a check
// item's new state where the drawing toggled it itself.
using MenuChoice = std::function<void(const std::shared_ptr<MenuNode>& item, const std::string& window,
                                      std::optional<bool> now_checked)>;

// The label the node shows: its text (as much of it as is drawn, see
// shown_text), or a standard item's own label when it has none.
std::string label_of(const MenuNode& node, const std::string& product);

// Whether `node` is anywhere below `menu`.
bool holds(const MenuNode& menu, const MenuNode* node);
// The first node below `menu`, depth first, whose id is `id`.
std::shared_ptr<MenuNode> find_by_id(const MenuNode& menu, std::string_view id);

// Whether `item` may go into `menu`: a top-level menu goes into none, and
// no menu goes into itself or into a menu below it.
Result<void> check_can_hold(const MenuNode& menu, const MenuNode& item);
// Puts `items` into `menu` at `at`, or at the end when `at` is past it, and
// says where they went.
std::size_t insert(MenuNode& menu, std::size_t at, std::span<const std::shared_ptr<MenuNode>> items);
// Takes up to `count` entries out of `menu` from `at`.
void erase(MenuNode& menu, std::size_t at, std::size_t count = 1);
// Takes `item`'s first placement out of `menu`; false when it has none.
bool remove(MenuNode& menu, const MenuNode* item);

// What one menu may show at most, counting every placement: a submenu
// placed in ten menus counts its entries ten times. Bounded, so that no
// showing is too large to build.
inline constexpr std::uint64_t MAX_SHOWN_ENTRIES = 4096;

// Counts shown entries, remembering each menu's count across calls, so
// that checking many menus that share submenus costs one walk of each.
// Counts stop just past the limit. Valid while the trees stay unchanged.
class ShownEntries {
 public:
  std::uint64_t of(const MenuNode& menu);
  bool too_many(const MenuNode& menu) { return of(menu) > MAX_SHOWN_ENTRIES; }

 private:
  std::map<const MenuNode*, std::uint64_t> counted_;
};

}  // namespace shell

#include "shell/menu_model.h"

#include <algorithm>

#include "shell/utf8.h"

namespace shell {

std::string label_of(const MenuNode& node, const std::string& product) {
  if (node.type == MenuNode::Kind::Standard && node.text.empty()) return label_of(standard_item(node.role), product);
  return shown_text(node.text, MAX_SHOWN_LABEL);
}

bool holds(const MenuNode& menu, const MenuNode* node) {
  for (const auto& c : menu.children) {
    if (c.get() == node || holds(*c, node)) return true;
  }
  return false;
}

std::shared_ptr<MenuNode> find_by_id(const MenuNode& menu, std::string_view id) {
  for (const auto& c : menu.children) {
    if (c->id == id) return c;
    if (auto found = find_by_id(*c, id)) return found;
  }
  return nullptr;
}

Result<void> check_can_hold(const MenuNode& menu, const MenuNode& item) {
  // If `item` already holds `menu`, adding it would close a loop, and holds() would recurse
  // without end.
  if (item.type == MenuNode::Kind::Menu || &item == &menu || holds(item, &menu)) {
    return make_error("a menu cannot hold itself, a menu that holds it, or a top-level menu");
  }
  return {};
}

std::size_t insert(MenuNode& menu, std::size_t at, std::span<const std::shared_ptr<MenuNode>> items) {
  at = std::min(at, menu.children.size());
  menu.children.insert(menu.children.begin() + std::ptrdiff_t(at), items.begin(), items.end());
  return at;
}

void erase(MenuNode& menu, std::size_t at, std::size_t count) {
  at = std::min(at, menu.children.size());
  // `at` is clamped first, so this subtraction cannot wrap: of 5 children, `at` 3 and `count` 9
  // take 2.
  count = std::min(count, menu.children.size() - at);
  const auto from = menu.children.begin() + std::ptrdiff_t(at);
  menu.children.erase(from, from + std::ptrdiff_t(count));
}

bool remove(MenuNode& menu, const MenuNode* item) {
  auto it = std::find_if(menu.children.begin(), menu.children.end(), [&](const auto& c) { return c.get() == item; });
  if (it == menu.children.end()) return false;
  menu.children.erase(it);
  return true;
}

std::uint64_t ShownEntries::of(const MenuNode& menu) {
  if (auto it = counted_.find(&menu); it != counted_.end()) return it->second;
  std::uint64_t total = 0;
  // A submenu with 3 plain items adds 4, itself included. Stopping at 4097 keeps the sum from
  // overflowing and still tells too_many() enough.
  for (const auto& child : menu.children) total = std::min(total + 1 + of(*child), MAX_SHOWN_ENTRIES + 1);
  counted_[&menu] = total;
  return total;
}

}  // namespace shell

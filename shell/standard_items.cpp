/*
 * Keeps the standard menu commands in one constant table and answers lookups in it by role or by
 * name. Both lookups scan the rows in order and hand out references or pointers into the table
 * itself, which lives as long as the process, so callers may keep them. Labels are stored without
 * the product's name, which is joined on only when a label is asked for.
 */
#include "shell/standard_items.h"

#include "shell/fatal.h"

namespace shell {
namespace {

constexpr auto PRIMARY = Accelerator::Primary;
constexpr auto SHIFT = Accelerator::Shift;

// Hide and Minimise carry no shortcut: Ctrl+H and Ctrl+M belong to text
// editing (backspace and return in many input methods and editors).
constexpr StandardItem ITEMS[] = {
    // name, label, role, shortcut, names the product, macOS only
    {"separator", "", MenuRole::Separator, std::nullopt, false, false},
    {"about", "About", MenuRole::About, std::nullopt, true, false},
    {"services", "Services", MenuRole::Services, std::nullopt, false, true},
    {"hide", "Hide", MenuRole::Hide, std::nullopt, true, false},
    {"hide_others", "Hide Others", MenuRole::HideOthers, std::nullopt, false, true},
    {"show_all", "Show All", MenuRole::ShowAll, std::nullopt, false, true},
    {"quit", "Quit", MenuRole::Quit, character_key(PRIMARY, 'q'), true, false},
    {"close_window", "Close Window", MenuRole::CloseWindow, character_key(PRIMARY, 'w'), false, false},
    {"undo", "Undo", MenuRole::Undo, character_key(PRIMARY, 'z'), false, false},
    {"redo", "Redo", MenuRole::Redo, character_key(PRIMARY | SHIFT, 'z'), false, false},
    {"cut", "Cut", MenuRole::Cut, character_key(PRIMARY, 'x'), false, false},
    {"copy", "Copy", MenuRole::Copy, character_key(PRIMARY, 'c'), false, false},
    {"paste", "Paste", MenuRole::Paste, character_key(PRIMARY, 'v'), false, false},
    {"select_all", "Select All", MenuRole::SelectAll, character_key(PRIMARY, 'a'), false, false},
    {"fullscreen", "Toggle Full Screen", MenuRole::ToggleFullScreen, named_key(0, NamedKey::F11), false, false},
    // Pages and the macOS menu know these two by their American names.
    {"minimize", "Minimize", MenuRole::Minimise, std::nullopt, false, false},
    {"maximize", "Zoom", MenuRole::Zoom, std::nullopt, false, false},
    {"bring_all_to_front", "Bring All to Front", MenuRole::BringAllToFront, std::nullopt, false, true},
};

}  // namespace

// The span covers the rows in table order, including those marked macOS only; leaving these out
// elsewhere is up to the caller.
std::span<const StandardItem> standard_items() { return ITEMS; }

// A role added to MenuRole needs a row in ITEMS too: the compiler does not check this, and a
// lookup without one ends in fatal().
const StandardItem& standard_item(MenuRole role) {
  for (const auto& item : ITEMS) {
    if (item.role == role) return item;
  }
  fatal("every menu role has a standard item");
}

// The match is exact and case-sensitive: "minimize" finds its row, while "minimise" and "Minimize"
// give null.
const StandardItem* find_standard_item(std::string_view name) {
  for (const auto& item : ITEMS) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

// With the product "Quillon", the about item gives "About Quillon", while copy stays "Copy".
std::string label_of(const StandardItem& item, const std::string& product) {
  std::string label(item.label);
  if (item.names_product) label += " " + product;
  return label;
}

}  // namespace shell

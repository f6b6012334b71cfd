#include "shell/standard_items.h"

#include "shell/fatal.h"

namespace shell {
namespace {

constexpr auto PRIMARY = Accelerator::Primary;
constexpr auto SHIFT = Accelerator::Shift;

// Hide and Minimise carry no shortcut: Ctrl+H and Ctrl+M belong to text
// editing (backspace and return in many input methods and editors).
constexpr StandardItem ITEMS[] = {
    {MenuRole::Separator, "separator", "", false, std::nullopt, false},
    {MenuRole::About, "about", "About", true, std::nullopt, false},
    {MenuRole::Services, "services", "Services", false, std::nullopt, true},
    {MenuRole::Hide, "hide", "Hide", true, std::nullopt, false},
    {MenuRole::HideOthers, "hide_others", "Hide Others", false, std::nullopt, true},
    {MenuRole::ShowAll, "show_all", "Show All", false, std::nullopt, true},
    {MenuRole::Quit, "quit", "Quit", true, character_key(PRIMARY, 'q'), false},
    {MenuRole::CloseWindow, "close_window", "Close Window", false, character_key(PRIMARY, 'w'), false},
    {MenuRole::Undo, "undo", "Undo", false, character_key(PRIMARY, 'z'), false},
    {MenuRole::Redo, "redo", "Redo", false, character_key(PRIMARY | SHIFT, 'z'), false},
    {MenuRole::Cut, "cut", "Cut", false, character_key(PRIMARY, 'x'), false},
    {MenuRole::Copy, "copy", "Copy", false, character_key(PRIMARY, 'c'), false},
    {MenuRole::Paste, "paste", "Paste", false, character_key(PRIMARY, 'v'), false},
    {MenuRole::SelectAll, "select_all", "Select All", false, character_key(PRIMARY, 'a'), false},
    {MenuRole::ToggleFullScreen, "fullscreen", "Toggle Full Screen", false, named_key(0, NamedKey::F11), false},
    // Pages and the macOS menu know these two by their American names.
    {MenuRole::Minimise, "minimize", "Minimize", false, std::nullopt, false},
    {MenuRole::Zoom, "maximize", "Zoom", false, std::nullopt, false},
    {MenuRole::BringAllToFront, "bring_all_to_front", "Bring All to Front", false, std::nullopt, true},
};

}  // namespace

std::span<const StandardItem> standard_items() { return ITEMS; }

const StandardItem& standard_item(MenuRole role) {
  for (const auto& item : ITEMS) {
    if (item.role == role) return item;
  }
  fatal("every menu role has a standard item");
}

const StandardItem* find_standard_item(std::string_view name) {
  for (const auto& item : ITEMS) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

std::string label_of(const StandardItem& item, const std::string& product) {
  std::string label(item.label);
  if (item.names_product) label += " " + product;
  return label;
}

}  // namespace shell

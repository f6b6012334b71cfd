/*
 * Converts a shortcut to GTK 3's keyval and modifier mask. The modifiers are mapped bit by bit,
 * while the key comes from the shortcut's character or, when it has none, from a lookup by name.
 */
#include "shell/gtk/accelerator.h"

#include <gdk/gdkkeysyms.h>

#include <utility>

namespace shell {
namespace {

guint keyval(NamedKey key) {
  // Relies on both enumerations listing F1 to F24 without gaps: F5 is 4 past F1, so it gives
  // GDK_KEY_F1 + 4.
  if (key >= NamedKey::F1 && key <= NamedKey::F24) return GDK_KEY_F1 + guint(int(key) - int(NamedKey::F1));
  static const std::pair<NamedKey, guint> KEYVALS[] = {
      {NamedKey::Enter, GDK_KEY_Return},
      {NamedKey::Tab, GDK_KEY_Tab},
      {NamedKey::Escape, GDK_KEY_Escape},
      {NamedKey::Backspace, GDK_KEY_BackSpace},
      {NamedKey::Delete, GDK_KEY_Delete},
      {NamedKey::Insert, GDK_KEY_Insert},
      {NamedKey::Up, GDK_KEY_Up},
      {NamedKey::Down, GDK_KEY_Down},
      {NamedKey::Left, GDK_KEY_Left},
      {NamedKey::Right, GDK_KEY_Right},
      {NamedKey::Home, GDK_KEY_Home},
      {NamedKey::End, GDK_KEY_End},
      {NamedKey::PageUp, GDK_KEY_Page_Up},
      {NamedKey::PageDown, GDK_KEY_Page_Down},
      {NamedKey::KeypadAdd, GDK_KEY_KP_Add},
      {NamedKey::KeypadSubtract, GDK_KEY_KP_Subtract},
      {NamedKey::Keypad0, GDK_KEY_KP_0},
      {NamedKey::BrowserBack, GDK_KEY_Back},
      {NamedKey::BrowserForward, GDK_KEY_Forward},
      {NamedKey::BrowserRefresh, GDK_KEY_Reload},
  };
  for (const auto& [named, value] : KEYVALS) {
    if (named == key) return value;
  }
  // A key missing from the table gives 0, the "no key" value that callers can test for, as
  // install_app_menu() does before binding.
  return 0;
}

}  // namespace

GtkAccelerator to_gtk(const Accelerator& a) {
  GtkAccelerator out;
  // Primary and Control set the same bit, so asking for both is the same as asking for either.
  if (a.modifiers & (Accelerator::Primary | Accelerator::Control))
    out.modifiers = GdkModifierType(out.modifiers | GDK_CONTROL_MASK);
  if (a.modifiers & Accelerator::Alt) out.modifiers = GdkModifierType(out.modifiers | GDK_MOD1_MASK);
  if (a.modifiers & Accelerator::Shift) out.modifiers = GdkModifierType(out.modifiers | GDK_SHIFT_MASK);
  if (a.modifiers & Accelerator::Super) out.modifiers = GdkModifierType(out.modifiers | GDK_SUPER_MASK);
  out.key = a.character ? gdk_keyval_to_lower(gdk_unicode_to_keyval(a.character)) : keyval(a.named);
  return out;
}

}  // namespace shell

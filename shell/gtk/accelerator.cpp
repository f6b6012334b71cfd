#include "shell/gtk/accelerator.h"

#include <gdk/gdkkeysyms.h>

namespace shell {
namespace {

guint keyval(NamedKey key) {
  if (key >= NamedKey::F1 && key <= NamedKey::F24) return GDK_KEY_F1 + guint(int(key) - int(NamedKey::F1));
  switch (key) {
    case NamedKey::Enter: return GDK_KEY_Return;
    case NamedKey::Tab: return GDK_KEY_Tab;
    case NamedKey::Escape: return GDK_KEY_Escape;
    case NamedKey::Backspace: return GDK_KEY_BackSpace;
    case NamedKey::Delete: return GDK_KEY_Delete;
    case NamedKey::Insert: return GDK_KEY_Insert;
    case NamedKey::Up: return GDK_KEY_Up;
    case NamedKey::Down: return GDK_KEY_Down;
    case NamedKey::Left: return GDK_KEY_Left;
    case NamedKey::Right: return GDK_KEY_Right;
    case NamedKey::Home: return GDK_KEY_Home;
    case NamedKey::End: return GDK_KEY_End;
    case NamedKey::PageUp: return GDK_KEY_Page_Up;
    case NamedKey::PageDown: return GDK_KEY_Page_Down;
    case NamedKey::KeypadAdd: return GDK_KEY_KP_Add;
    case NamedKey::KeypadSubtract: return GDK_KEY_KP_Subtract;
    case NamedKey::Keypad0: return GDK_KEY_KP_0;
    case NamedKey::BrowserBack: return GDK_KEY_Back;
    case NamedKey::BrowserForward: return GDK_KEY_Forward;
    case NamedKey::BrowserRefresh: return GDK_KEY_Reload;
    default: return 0;
  }
}

}  // namespace

GtkAccelerator to_gtk(const Accelerator& a) {
  GtkAccelerator out;
  if (a.modifiers & (Accelerator::Primary | Accelerator::Control)) out.modifiers = GdkModifierType(out.modifiers | GDK_CONTROL_MASK);
  if (a.modifiers & Accelerator::Alt) out.modifiers = GdkModifierType(out.modifiers | GDK_MOD1_MASK);
  if (a.modifiers & Accelerator::Shift) out.modifiers = GdkModifierType(out.modifiers | GDK_SHIFT_MASK);
  if (a.modifiers & Accelerator::Super) out.modifiers = GdkModifierType(out.modifiers | GDK_SUPER_MASK);
  out.key = a.character ? gdk_keyval_to_lower(gdk_unicode_to_keyval(a.character)) : keyval(a.named);
  return out;
}

}  // namespace shell

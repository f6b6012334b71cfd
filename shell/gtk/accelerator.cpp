/*
 * Turns the shell's own shortcuts into GDK keyvals and modifier masks. Key presses are matched by
 * translating the window shortcuts the same way and comparing.
 */
#include "shell/gtk/accelerator.h"

#include "shell/linux/keysym.h"

namespace shell {

namespace {
// GTK 4 renamed Mod1, the modifier X servers give Alt.
#if GDK_MAJOR_VERSION >= 4
constexpr GdkModifierType ALT_MASK = GDK_ALT_MASK;
#else
constexpr GdkModifierType ALT_MASK = GDK_MOD1_MASK;
#endif
}  // namespace

GtkAccelerator to_gtk(const Accelerator& a) {
  GtkAccelerator out;
  if (a.modifiers & (Accelerator::Primary | Accelerator::Control))
    out.modifiers = GdkModifierType(out.modifiers | GDK_CONTROL_MASK);
  if (a.modifiers & Accelerator::Alt) out.modifiers = GdkModifierType(out.modifiers | ALT_MASK);
  if (a.modifiers & Accelerator::Shift) out.modifiers = GdkModifierType(out.modifiers | GDK_SHIFT_MASK);
  if (a.modifiers & Accelerator::Super) out.modifiers = GdkModifierType(out.modifiers | GDK_SUPER_MASK);
  // A character takes precedence over a named key. It is lowered because Shift is carried in the
  // modifiers.
  out.key = a.character ? gdk_keyval_to_lower(gdk_unicode_to_keyval(a.character)) : keysym_of(a.named);
  return out;
}

bool is_shortcut_for(WindowAction action, guint keyval, GdkModifierType state) {
  const auto named = GdkModifierType(state & (GDK_CONTROL_MASK | ALT_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK));
  // With Shift held the event brings "W" rather than "w", so it is lowered as to_gtk does.
  const guint key = gdk_keyval_to_lower(keyval);
  for (const auto& shortcut : window_shortcuts()) {
    if (shortcut.action != action) continue;
    const GtkAccelerator wanted = to_gtk(shortcut.accelerator);
    // A key of 0 matches nothing, and the modifiers must be equal: Ctrl+Shift+W is not Ctrl+W.
    if (wanted.key && wanted.key == key && wanted.modifiers == named) return true;
  }
  return false;
}

}  // namespace shell

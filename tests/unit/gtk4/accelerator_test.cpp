// The GTK 4 backend's forms of the portable shortcuts, and the key names its
// exported menus carry, checked against GDK's own names.
#include "shell/accelerator.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include "shell/gtk4/accelerator.h"
#include "shell/linux/toolkit.h"

namespace shell {
namespace {

constexpr auto P = Accelerator::Primary;

// One accelerator is converted two ways: to_gtk gives the keyval and modifier bits, and
// toolkit::key_name gives the text form of the key.
TEST(Gtk4Accelerator, NamesTheKeyvalModifiersAndKeyNameGdkUses) {
  const auto CTRL = GDK_CONTROL_MASK, SHIFT = GDK_SHIFT_MASK, ALT = GDK_ALT_MASK, SUPER = GDK_SUPER_MASK;
  const struct {
    Accelerator accelerator;
    guint key;
    unsigned modifiers;
    // The key's name alone, without modifiers: Primary+Shift+Q is just "q", and Ctrl++ is "plus"
    // rather than the character. It also labels failures.
    const char* name;
  } cases[] = {
      {*parse_accelerator("CmdOrCtrl+Shift+Q"), GDK_KEY_q, CTRL | SHIFT, "q"},
      {*parse_accelerator("Cmd+Ctrl+A"), GDK_KEY_a, CTRL, "a"},
      {*parse_accelerator("Alt+F4"), GDK_KEY_F4, ALT, "F4"},
      {*parse_accelerator("Super+Return"), GDK_KEY_Return, SUPER, "Return"},
      {*parse_accelerator("Ctrl++"), GDK_KEY_plus, CTRL, "plus"},
      {*parse_accelerator("PageDown"), GDK_KEY_Page_Down, 0, "Page_Down"},
      {*parse_accelerator("Ctrl+É"), GDK_KEY_eacute, CTRL, "eacute"},
      {named_key(0, NamedKey::BrowserBack), GDK_KEY_Back, 0, "Back"},
      {named_key(P, NamedKey::KeypadAdd), GDK_KEY_KP_Add, CTRL, "KP_Add"},
  };
  for (const auto& c : cases) {
    const auto gtk = to_gtk(c.accelerator);
    EXPECT_EQ(gtk.key, c.key) << c.name;
    // Control appears once even when both Primary and Control were asked for, as in "Cmd+Ctrl+A".
    EXPECT_EQ(unsigned(gtk.modifiers), c.modifiers) << c.name;
    // Compared as text, so case and underscores count: "Page_Down" matches and "PageDown" would
    // not.
    EXPECT_EQ(toolkit::key_name(c.accelerator), c.name);
  }
}

}  // namespace
}  // namespace shell

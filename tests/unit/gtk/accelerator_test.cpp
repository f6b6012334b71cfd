// The GTK toolkits' forms of the portable shortcuts, checked against GDK's
// own key names, in whichever toolkit this build chose.
#include "shell/gtk/accelerator.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "shell/accelerator.h"
#include "shell/app_menu.h"
#include "shell/standard_items.h"

namespace shell {
namespace {

// The same bit as CmdOrCtrl in parsed text, for the rows that build their key by name.
constexpr auto P = Accelerator::Primary;

// Each row goes through to_gtk, and both halves of the result must match GDK's constants. A letter
// keeps its lower-case keyval even with Shift, which appears in the mask alone:
// "CmdOrCtrl+Shift+Q" gives GDK_KEY_q with CTRL | SHIFT. Primary and Control share
// GDK_CONTROL_MASK, so "Cmd+Ctrl+A" carries a single modifier bit.
TEST(GtkAccelerator, NamesTheKeyvalAndModifiersGtkUses) {
#if GDK_MAJOR_VERSION >= 4
  // GDK 4 names the Alt bit directly, while GDK 3 knows it as Mod1, so the expected mask depends
  // on the toolkit.
  const auto ALT = GDK_ALT_MASK;
#else
  const auto ALT = GDK_MOD1_MASK;
#endif
  const auto CTRL = GDK_CONTROL_MASK, SHIFT = GDK_SHIFT_MASK, SUPER = GDK_SUPER_MASK;
  const struct {
    // Texts in this table must parse, because the optional is dereferenced while the rows are
    // built.
    Accelerator accelerator;
    guint key;
    unsigned modifiers;
  } cases[] = {
      {*parse_accelerator("CmdOrCtrl+Shift+Q"), GDK_KEY_q, CTRL | SHIFT},
      {*parse_accelerator("Ctrl+A"), GDK_KEY_a, CTRL},
      {*parse_accelerator("Cmd+Ctrl+A"), GDK_KEY_a, CTRL},
      {*parse_accelerator("Alt+F4"), GDK_KEY_F4, ALT},
      {*parse_accelerator("F24"), GDK_KEY_F24, 0},
      {*parse_accelerator("Super+Return"), GDK_KEY_Return, SUPER},
      {*parse_accelerator("Ctrl++"), GDK_KEY_plus, CTRL},
      {*parse_accelerator("Space"), GDK_KEY_space, 0},
      {*parse_accelerator("Tab"), GDK_KEY_Tab, 0},
      {*parse_accelerator("Backspace"), GDK_KEY_BackSpace, 0},
      {*parse_accelerator("PageDown"), GDK_KEY_Page_Down, 0},
      {*parse_accelerator("Ctrl+É"), GDK_KEY_eacute, CTRL},
      {*parse_accelerator("Ctrl+€"), GDK_KEY_EuroSign, CTRL},
      {named_key(0, NamedKey::BrowserBack), GDK_KEY_Back, 0},
      {named_key(0, NamedKey::BrowserRefresh), GDK_KEY_Reload, 0},
      {named_key(P, NamedKey::KeypadAdd), GDK_KEY_KP_Add, CTRL},
      {named_key(P, NamedKey::Keypad0), GDK_KEY_KP_0, CTRL},
  };
  for (const auto& c : cases) {
    const auto gtk = to_gtk(c.accelerator);
    EXPECT_EQ(gtk.key, c.key) << gdk_keyval_name(c.key);
    EXPECT_EQ(unsigned(gtk.modifiers), c.modifiers) << gdk_keyval_name(c.key);
  }
}

// Collects the keys that text fields need as (keyval, modifiers) pairs, then requires each window
// shortcut to lie outside that set.
TEST(WindowShortcuts, TakeNoKeyThatTextEditingUses) {
  // Compared as GTK takes them, where Primary and Control are one key.
  std::set<std::pair<guint, unsigned>> editing;
  for (const char* key : {"Ctrl+A", "Ctrl+B", "Ctrl+C", "Ctrl+H", "Ctrl+I", "Ctrl+K", "Ctrl+M", "Ctrl+U", "Ctrl+V",
                          "Ctrl+X", "Ctrl+Y", "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Left", "Ctrl+Right", "Ctrl+Backspace",
                          "Ctrl+Delete", "Ctrl+Home", "Ctrl+End"}) {
    const auto gtk = to_gtk(*parse_accelerator(key));
    editing.insert({gtk.key, gtk.modifiers});
  }
  for (const auto& s : window_shortcuts()) {
    const auto gtk = to_gtk(s.accelerator);
    // A keyval of 0 is in no editing pair, so without this check such a shortcut would pass the
    // next one unnoticed.
    EXPECT_NE(gtk.key, 0u);
    EXPECT_FALSE(editing.count({gtk.key, gtk.modifiers}))
        << gdk_keyval_name(gtk.key) << " with modifiers " << gtk.modifiers;
  }
  EXPECT_FALSE(standard_item(MenuRole::Hide).shortcut.has_value());
  EXPECT_FALSE(standard_item(MenuRole::Minimise).shortcut.has_value());
}

// Caps Lock turns the keyval into Q without Shift being held, so Q with CTRL | LOCKS still quits.
// Shift itself counts: with it, neither q nor Q does.
TEST(WindowShortcuts, AKeyPressIsTheQuitShortcutWhateverLockIsOn) {
  const auto CTRL = GDK_CONTROL_MASK, SHIFT = GDK_SHIFT_MASK;
  // Caps Lock, a mouse button held and (GTK 3's Mod2) Num Lock change nothing.
#if GDK_MAJOR_VERSION >= 4
  const auto LOCKS = GDK_LOCK_MASK | GDK_BUTTON1_MASK;
#else
  // Mod2 exists only in GDK 3's modifier type, so the GTK 4 branch leaves it out.
  const auto LOCKS = GDK_MOD2_MASK | GDK_LOCK_MASK | GDK_BUTTON1_MASK;
#endif
  const struct {
    guint keyval;
    unsigned state;
    bool quits;
  } cases[] = {
      {GDK_KEY_q, CTRL, true},          {GDK_KEY_Q, CTRL | LOCKS, true},
      {GDK_KEY_q, CTRL | LOCKS, true},  {GDK_KEY_q, 0, false},
      {GDK_KEY_q, CTRL | SHIFT, false}, {GDK_KEY_w, CTRL, false},
      {GDK_KEY_Q, CTRL | SHIFT, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_shortcut_for(WindowAction::Quit, c.keyval, GdkModifierType(c.state)), c.quits)
        << gdk_keyval_name(c.keyval) << " with state " << c.state;
  }
}

}  // namespace
}  // namespace shell

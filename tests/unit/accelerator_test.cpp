/*
 * Checks how accelerator text such as "CmdOrCtrl+Shift+Q" turns into a set of modifiers with one
 * key, and how that value turns into a GDK keyval and modifier mask. Two tests feed
 * parse_accelerator a table of texts it must accept and one it must refuse. The last takes most of
 * its values from the parser and hands them to to_gtk, so a parser fault can show up there too.
 * The tests share only the short modifier names.
 */
#include "shell/accelerator.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <string>

#include "shell/gtk/accelerator.h"

namespace shell {
namespace {

// The parser's table expects P for the Cmd and CmdOrCtrl spellings and C for Ctrl; the GTK table
// expects the Control mask for both.
constexpr auto P = Accelerator::Primary;
constexpr auto C = Accelerator::Control;
constexpr auto A = Accelerator::Alt;
constexpr auto S = Accelerator::Shift;
constexpr auto W = Accelerator::Super;

// Names are matched whatever their case, and the modifiers form a set, so their order is free and
// a repeat changes nothing. ASCII letters come out in lower case: "Ctrl+A" equals character_key(C,
// 'a'). Space is a character key, while Tab and Enter are named keys.
TEST(ParseAccelerator, ReadsModifiersAndOneKey) {
  const struct {
    const char* text;
    Accelerator expected;
  } cases[] = {
      {"CmdOrCtrl+Shift+Q", character_key(P | S, 'q')},
      {"commandorcontrol+q", character_key(P, 'q')},
      {"Cmd+Q", character_key(P, 'q')},
      {"COMMAND+w", character_key(P, 'w')},
      {"Ctrl+A", character_key(C, 'a')},
      {"control+a", character_key(C, 'a')},
      {"Shift+Alt+Ctrl+Delete", named_key(C | A | S, NamedKey::Delete)},
      {"Ctrl+Ctrl+X", character_key(C, 'x')},
      {"Option+Left", named_key(A, NamedKey::Left)},
      {"Super+Tab", named_key(W, NamedKey::Tab)},
      {"Meta+Space", character_key(W, ' ')},
      {"q", character_key(0, 'q')},
      {"Ctrl+1", character_key(C, '1')},
      // The plus key, after a separator or alone.
      {"Ctrl++", character_key(C, '+')},
      {"+", character_key(0, '+')},
      {"Ctrl+Plus", character_key(C, '+')},
      {"minus", character_key(0, '-')},
      {"Alt+Comma", character_key(A, ',')},
      {"PERIOD", character_key(0, '.')},
      {"Enter", named_key(0, NamedKey::Enter)},
      {"return", named_key(0, NamedKey::Enter)},
      {"Esc", named_key(0, NamedKey::Escape)},
      {"Escape", named_key(0, NamedKey::Escape)},
      {"Backspace", named_key(0, NamedKey::Backspace)},
      {"Insert", named_key(0, NamedKey::Insert)},
      {"Home", named_key(0, NamedKey::Home)},
      {"End", named_key(0, NamedKey::End)},
      {"PageUp", named_key(0, NamedKey::PageUp)},
      {"pagedown", named_key(0, NamedKey::PageDown)},
      {"Up", named_key(0, NamedKey::Up)},
      {"Down", named_key(0, NamedKey::Down)},
      {"Right", named_key(0, NamedKey::Right)},
      {"F1", named_key(0, NamedKey::F1)},
      {"f24", named_key(0, NamedKey::F24)},
      {"Alt+F4", named_key(A, NamedKey::F4)},
      {"F01", named_key(0, NamedKey::F1)},
      // A letter is a letter: a single "f" is no function key.
      {"Ctrl+F", character_key(C, 'f')},
      // Beyond ASCII the case stays as written; backends fold it.
      {"Ctrl+é", character_key(C, U'é')},
      {"Ctrl+É", character_key(C, U'É')},
      {"Ctrl+€", character_key(C, U'€')},
      {"Alt+😀", character_key(A, U'😀')},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_accelerator(c.text);
    // The next line dereferences the result, so a text that does not parse has to end the test
    // here; the rows after it are then not tried.
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

TEST(ParseAccelerator, RefusesAnythingElse) {
  // Held as std::string so that the last two rows keep their zero byte: length 6 is "Ctrl+" and
  // the zero, length 8 is "Ctrl+A", the zero and "B". Cut at the zero, the last would become the
  // valid "Ctrl+A".
  const std::string cases[] = {
      "",
      "Ctrl+",
      "Ctrl+Shift",
      "Ctrl+Nope",
      "Ctrl+Nope+",
      "Hyper+A",
      "Ctrl+AB",
      "++",
      "Ctrl+A+",
      "F0",
      "F25",
      "F99999999999999999999999",
      "Ctrl+F1x",
      " Ctrl+A",
      // Bytes that are no single character.
      "Ctrl+\xff",
      "Ctrl+\xc3",
      "Ctrl+\xc0\xaf",          // an overlong "/"
      "Ctrl+\xed\xa0\x80",      // a surrogate
      "Ctrl+\xf4\x90\x80\x80",  // past Unicode
      std::string("Ctrl+\0", 6),
      std::string("Ctrl+A\0B", 8),
  };
  for (const auto& c : cases) EXPECT_FALSE(parse_accelerator(c).has_value()) << '"' << c << '"';
}

// Primary lands on Control, so "Cmd+Ctrl+A" gives a single CTRL bit. "Ctrl+É" expects the
// lower-case eacute, because the folding that the parser leaves undone happens in to_gtk. The
// browser and keypad rows start from named_key and so test to_gtk without the parser.
TEST(GtkAccelerator, NamesTheKeyvalAndModifiersGtkUses) {
  const auto CTRL = GDK_CONTROL_MASK, SHIFT = GDK_SHIFT_MASK, ALT = GDK_MOD1_MASK, SUPER = GDK_SUPER_MASK;
  const struct {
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

}  // namespace
}  // namespace shell

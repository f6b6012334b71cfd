/*
 * Checks how shortcut text becomes an Accelerator: modifier names and one key, joined by plus
 * signs. One table pairs accepted texts with the value they must give, and the other lists texts
 * that must yield an empty optional. Keys that stand for a character, Space included, are expected
 * from character_key, and the rest from named_key.
 */
#include "shell/accelerator.h"

#include <gtest/gtest.h>

#include <string>

namespace shell {
namespace {

constexpr auto P = Accelerator::Primary;
constexpr auto C = Accelerator::Control;
constexpr auto A = Accelerator::Alt;
constexpr auto S = Accelerator::Shift;
constexpr auto W = Accelerator::Super;

// Names are read without regard to case, and modifiers in any order; a repeated one counts once.
// ASCII letters are stored in lower case, so "CmdOrCtrl+Shift+Q" is 'q' with the Shift bit.
// Primary and Control stay distinct here: "Cmd+Q" and "Ctrl+A" give different modifiers.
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
    // Stops before the dereference below when a text is refused.
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

// "++" is refused although "+" and "Ctrl++" are accepted, since nothing names a modifier before
// its separator. Function keys run from F1 to F24, and a number too long for an integer must not
// wrap into that range.
TEST(ParseAccelerator, RefusesAnythingElse) {
  // The rows with a NUL pass an explicit length; otherwise "Ctrl+A\0B" would end at the NUL and
  // become the valid "Ctrl+A".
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

}  // namespace
}  // namespace shell

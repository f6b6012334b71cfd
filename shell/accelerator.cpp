/*
 * Turns shortcut text into a modifier mask plus one key, without any platform's own terms.
 * parse_accelerator cuts the text at plus signs, resolves the last part through key() and then ORs
 * in a bit for every part before it. One part that does not resolve makes the whole text invalid,
 * so a caller never gets a partly understood shortcut. The lookup tables are constant, and nothing
 * else is kept between calls.
 */
#include "shell/accelerator.h"

#include <algorithm>
#include <string>
#include <vector>

namespace shell {
namespace {

// Folds ASCII letters alone, independent of the locale; the bytes of multi-byte UTF-8 sequences
// pass through unchanged.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

// The one code point `text` is made of, or 0 when it is none or several.
char32_t single_code_point(std::string_view text) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
  if (n == 0 || text.size() != n) return 0;
  // The shifted mask strips the length bits from the lead byte. For two bytes 0x7f >> 2 leaves
  // 0x1f, so C3 A9 starts as 3 and ends as 3 << 6 | 0x29 = 0xe9.
  char32_t cp = n == 1 ? lead : lead & (0x7f >> n);
  for (std::size_t i = 1; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xc0) != 0x80) return 0;
    cp = cp << 6 | (c & 0x3f);
  }
  // Overlong forms, surrogates and values past Unicode are no characters.
  static constexpr char32_t SHORTEST[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < SHORTEST[n] || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff) return 0;
  return cp;
}

std::optional<std::uint8_t> modifier(std::string_view name) {
  using A = Accelerator;
  static const std::pair<const char*, std::uint8_t> NAMES[] = {
      {"cmdorctrl", A::Primary}, {"commandorcontrol", A::Primary},
      {"cmd", A::Primary},       {"command", A::Primary},
      {"ctrl", A::Control},      {"control", A::Control},
      {"alt", A::Alt},           {"option", A::Alt},
      {"shift", A::Shift},       {"super", A::Super},
      {"meta", A::Super},
  };
  const std::string l = lower(name);
  for (const auto& [n, m] : NAMES) {
    if (l == n) return m;
  }
  return std::nullopt;
}

// The key named `name`, with no modifiers yet.
std::optional<Accelerator> key(std::string_view name) {
  const std::string l = lower(name);
  static const std::pair<const char*, NamedKey> NAMED[] = {
      {"enter", NamedKey::Enter},       {"return", NamedKey::Enter},  {"tab", NamedKey::Tab},
      {"escape", NamedKey::Escape},     {"esc", NamedKey::Escape},    {"backspace", NamedKey::Backspace},
      {"delete", NamedKey::Delete},     {"insert", NamedKey::Insert}, {"up", NamedKey::Up},
      {"down", NamedKey::Down},         {"left", NamedKey::Left},     {"right", NamedKey::Right},
      {"home", NamedKey::Home},         {"end", NamedKey::End},       {"pageup", NamedKey::PageUp},
      {"pagedown", NamedKey::PageDown},
  };
  for (const auto& [n, k] : NAMED) {
    if (l == n) return named_key(0, k);
  }
  // Names of keys that type a character stand for the character.
  static const std::pair<const char*, char32_t> TYPED[] = {
      {"space", ' '}, {"plus", '+'}, {"minus", '-'}, {"comma", ','}, {"period", '.'},
  };
  for (const auto& [n, c] : TYPED) {
    if (l == n) return character_key(0, c);
  }
  // A lone "f" is too short for this test and ends up as the letter below; "f0" and "f25" pass it,
  // miss the range and then fail as text of several characters.
  if (l.size() >= 2 && l[0] == 'f' && l.find_first_not_of("0123456789", 1) == std::string::npos) {
    int n = 0;
    // The cap keeps a long run of digits from overflowing int, and 100 is still outside 1 to 24.
    for (char c : l.substr(1)) n = std::min(n * 10 + (c - '0'), 100);
    if (n >= 1 && n <= 24) return named_key(0, NamedKey(int(NamedKey::F1) + n - 1));
  }
  const char32_t c = single_code_point(name);
  if (!c) return std::nullopt;
  return character_key(0, c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i <= text.size()) {
    auto j = text.find('+', i);
    // A trailing "+" after a separator is the plus key itself ("Ctrl++").
    if (j == i && j + 1 == text.size()) j = std::string_view::npos;
    parts.push_back(text.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  // Empty text and a dangling separator ("Ctrl+") both leave an empty last part.
  if (parts.back().empty()) return std::nullopt;
  auto accelerator = key(parts.back());
  if (!accelerator) return std::nullopt;
  for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
    const auto m = modifier(parts[k]);
    if (!m) return std::nullopt;
    // Modifiers are bits, so naming one twice or in another order gives an equal value.
    accelerator->modifiers |= *m;
  }
  return accelerator;
}

}  // namespace shell

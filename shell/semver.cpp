/*
 * Turns version text into its fields and back. parse() cuts the optional tails off from the right,
 * build first, then pre-release, checks each, and reads the rest as three numbers. str() puts back
 * the separators, which the fields do not hold, so a parsed version prints as the text it came
 * from.
 */
#include "shell/semver.h"

#include <charconv>

namespace shell {
namespace {

bool is_ident_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool parse_number(std::string_view s, std::uint64_t& out) {
  // "0" passes but "01" does not; signs and empty text already fail is_digits().
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // A number too large for 64 bits sets `ec`, so it is refused rather than wrapped.
  return ec == std::errc() && end == s.data() + s.size();
}

// Dot-separated identifiers; pre-release numbers may not have leading zeros.
bool valid_identifiers(std::string_view s, bool numeric_rule) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const auto dot = s.find('.', start);
    const auto part = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    if (part.empty()) return false;
    for (char c : part)
      if (!is_ident_char(c)) return false;
    // Only all-digit parts fall under this rule: "rc.01" fails, while "0a" passes.
    if (numeric_rule && is_digits(part) && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    // After a trailing dot, `start` equals the length, so the next part is empty and is refused.
    start = dot + 1;
  }
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // The build goes first because it may contain a dash: "1.0.0+a-b" has no pre-release.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(v.build, false))
      return make_error("invalid build metadata in version \"" + std::string(text) + "\"");
    core = core.substr(0, plus);
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    if (!valid_identifiers(v.pre, true))
      return make_error("invalid pre-release in version \"" + std::string(text) + "\"");
    core = core.substr(0, dash);
  }
  const auto d1 = core.find('.');
  // Without a first dot, d1 + 1 would wrap to 0, so the second search is skipped.
  const auto d2 = d1 == std::string_view::npos ? d1 : core.find('.', d1 + 1);
  if (d2 == std::string_view::npos || !parse_number(core.substr(0, d1), v.major) ||
      !parse_number(core.substr(d1 + 1, d2 - d1 - 1), v.minor) || !parse_number(core.substr(d2 + 1), v.patch)) {
    return make_error("\"" + std::string(text) + "\" is not a semantic version");
  }
  return v;
}

std::string SemVer::str() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) s += "-" + pre;
  if (!build.empty()) s += "+" + build;
  return s;
}

}  // namespace shell

/*
 * Splits an already serialised URL into scheme and host and keeps the whole text beside them; text
 * without a lower-case scheme before its first colon gives nothing.
 */
#include "shell/url.h"

namespace shell {

std::optional<Url> Url::from_serialised(std::string text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  // A serialised scheme is lower case: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ).
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    const bool ok = (c >= 'a' && c <= 'z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return std::nullopt;
  }
  Url url;
  url.scheme_ = text.substr(0, colon);
  std::string_view rest = std::string_view(text).substr(colon + 1);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // User information ends at the last "@": "user:pw@host:80" leaves "host:80".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
      authority.remove_prefix(at + 1);
    }
    // A bracketed IPv6 host has colons of its own, so it is cut after the bracket: "[::1]:80"
    // gives "[::1]".
    if (authority.starts_with('[')) {
      const auto close = authority.find(']');
      authority = authority.substr(0, close == std::string_view::npos ? authority.size() : close + 1);
    } else if (const auto port = authority.rfind(':'); port != std::string_view::npos) {
      authority = authority.substr(0, port);
    }
    url.host_ = std::string(authority);
  }
  // Moved last, since rest and authority are views into text.
  url.text_ = std::move(text);
  return url;
}

}  // namespace shell

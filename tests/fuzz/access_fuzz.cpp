// libFuzzer target for the access rule's parsers: window globs, remote URL
// patterns and the origins of URLs as the engine parses them. Patterns come
// from the configuration, URLs and window labels from whatever a page does.
//
// The input's first byte picks the part; the rest is split at the first
// NUL into a pattern and a text.
#include <fnmatch.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/access.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using fuzz::check;

// fnmatch(3) without flags reads the same glob, save for what the C library
// adds (classes such as [[:alpha:]], "[^" for "[!"), what it leaves open
// (escapes inside a set, unclosed or backwards sets), and text with NULs.
bool comparable_with_fnmatch(std::string_view pattern, std::string_view text) {
  if (pattern.find('\0') != std::string_view::npos || text.find('\0') != std::string_view::npos) return false;
  bool in_set = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (!in_set) {
      if (c == '\\') {
        ++i;
      } else if (c == '[') {
        in_set = true;
        if (i + 1 < pattern.size() && pattern[i + 1] == '^') return false;
        if (i + 1 < pattern.size() && pattern[i + 1] == '!') ++i;
        if (i + 1 < pattern.size() && pattern[i + 1] == ']') ++i;  // a leading ']' is a member
      }
    } else if (c == '\\' || (c == '[' && i + 1 < pattern.size() &&
                             std::string_view(":=.").find(pattern[i + 1]) != std::string_view::npos)) {
      return false;
    } else if (c == ']') {
      in_set = false;
    }
  }
  return true;
}

void glob(std::string_view pattern, std::string_view text) {
  const auto glob = shell::Glob::parse(pattern);
  if (!glob) {
    check(!glob.error().message.empty());
    return;
  }
  check(glob->pattern() == pattern);
  const bool matched = glob->matches(text);
  if (comparable_with_fnmatch(pattern, text)) {
    const std::string p(pattern), t(text);
    check(matched == (fnmatch(p.c_str(), t.c_str(), 0) == 0));
  }
  // A pattern without special bytes matches itself and nothing else.
  if (pattern.find_first_of("*?[\\") == std::string_view::npos) check(matched == (pattern == text));
}

std::string origin_text(const shell::UrlOrigin& o) {
  return o.scheme + "://" + o.host + (o.port.empty() ? "" : ":" + o.port);
}

void url_pattern(std::string_view pattern, std::string_view url) {
  const auto parsed = shell::UrlPattern::parse(pattern);
  if (!parsed) {
    check(!parsed.error().message.empty());
    return;
  }
  // The pattern's own origin, with any path, query or fragment, matches;
  // and whatever matches has that origin.
  const auto own = shell::url_origin(pattern.substr(0, pattern.size() - 1));
  check(own.has_value());
  const std::string base = origin_text(*own);
  check(parsed->matches(base + "/"));
  check(parsed->matches(base + "/a/b?c=d#e"));
  check(parsed->matches(own->scheme + "://user:pw@" + own->host + (own->port.empty() ? "" : ":" + own->port) + "/"));
  if (parsed->matches(url)) check(shell::url_origin(url) == own);
}

void origin(std::string_view url) {
  const auto o = shell::url_origin(url);
  if (!o) return;
  check(!o->scheme.empty());
  check(o->host.find_first_of("/?#@") == std::string::npos);
  check(o->port.find_first_not_of("0123456789") == std::string::npos);
  // The origin, written out again, is read back as itself.
  const auto again = shell::url_origin(origin_text(*o) + "/");
  check(again == o);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto nul = input.find('\0');
  const std::string_view first = input.substr(0, nul);
  const std::string_view second = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  switch (data[0] % 3) {
    case 0:
      glob(first, second);
      break;
    case 1:
      url_pattern(first, second);
      break;
    case 2:
      origin(input);
      break;
  }
  return 0;
}

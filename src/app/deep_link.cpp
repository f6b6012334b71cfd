#include "app/deep_link.h"

#include <algorithm>
#include <cstddef>

#include "app/main_window.h"
#include "app/site.h"
#include "shell/handoff_message.h"
#include "shell/single_instance.h"
#include "shell/url.h"
#include "shell/utf8.h"

namespace quillon {
namespace {

// The most of a character the listener drops where it cuts a message.
constexpr std::size_t CUT_CHARACTER = 3;

// C0 controls and DEL: the parser drops tabs and line breaks wherever they
// are, and controls at either end, so the page would not be the text asked.
bool has_control(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Whether `text` starts with `scheme` and its colon; schemes are compared
// without regard to case.
bool has_scheme(std::string_view text, std::string_view scheme) {
  if (text.size() <= scheme.size() || text[scheme.size()] != ':') return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != scheme[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> deep_link(std::string_view argument) {
  if (!shell::is_valid_utf8(argument) || has_control(argument)) return std::nullopt;
  std::string text;
  if (has_scheme(argument, DEEP_LINK_SCHEME)) {
    // Behind the site root's own "/", nothing can reach the authority
    // again: the rest is path, query and fragment. The parser reads a
    // backslash in a web address as a slash, so those go too.
    std::string_view rest = argument.substr(DEEP_LINK_SCHEME.size() + 1);
    rest.remove_prefix(std::min(rest.find_first_not_of("/\\"), rest.size()));
    text = site_root_url();
    text += rest;
  } else {
    text = argument;
  }
  auto url = shell::Url::parse(text);
  if (!url || !is_site_url(url->str())) return std::nullopt;
  return url->str();
}

std::optional<std::string> deep_link_of(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (auto page = deep_link(args[i])) return page;
  }
  return std::nullopt;
}

std::optional<std::string> deep_link_of_handoff(std::vector<std::string> args, const std::string& cwd) {
  if (!args.empty() && shell::encode_handoff(cwd, args).size() + CUT_CHARACTER >= shell::HANDOFF_MAX_BYTES) {
    args.pop_back();
  }
  return deep_link_of(args);
}

}  // namespace quillon

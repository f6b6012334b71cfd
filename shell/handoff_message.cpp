#include "shell/handoff_message.h"

#include <cstddef>

#include "shell/utf8.h"

namespace shell {
namespace {

constexpr std::string_view NUL_PAIR{"\0\0", 2};

}  // namespace

std::string encode_handoff(std::string_view cwd, const std::vector<std::string>& args) {
  std::string out;
  if (is_valid_utf8(cwd)) out.append(cwd);
  out.append(NUL_PAIR);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) out.push_back('\0');
    out.append(to_valid_utf8(args[i]));
  }
  return out;
}

std::optional<HandoffMessage> decode_handoff(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return std::nullopt;
  HandoffMessage message;
  std::string_view rest;
  if (const auto pair = bytes.find(NUL_PAIR); pair != std::string_view::npos) {
    message.cwd = bytes.substr(0, pair);
    rest = bytes.substr(pair + NUL_PAIR.size());
  }
  // Every NUL ends one argument; the text after the last one is an argument
  // too, so an empty text is one empty argument.
  while (true) {
    const auto nul = rest.find('\0');
    message.args.emplace_back(rest.substr(0, nul));
    if (nul == std::string_view::npos) break;
    rest.remove_prefix(nul + 1);
  }
  return message;
}

}  // namespace shell

#include "shell/top_frame_rules.h"

#include <nlohmann/json.hpp>

namespace shell {

namespace {

// The engine's URL filters are a small regular-expression language: a
// backslash makes any character literal, and host names need nothing else.
std::string literal(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!plain) out += '\\';
    out += c;
  }
  return out;
}

nlohmann::json top_frame_documents(std::string url_filter) {
  return {{"url-filter", std::move(url_filter)}, {"resource-type", {"document"}}, {"load-context", {"top-frame"}}};
}

}  // namespace

std::string top_frame_rules(const std::vector<std::string>& hosts) {
  auto rules = nlohmann::json::array();
  rules.push_back({{"trigger", top_frame_documents("^https?://")}, {"action", {{"type", "block"}}}});
  for (const auto& host : hosts) {
    // Serialised http(s) URLs always have a path, so the host ends at a
    // port or at its "/": "quillon.test.example" is not "quillon.test".
    const std::string filter = "^https?://([^/?#@]*@)?" + literal(host) + "(:[0-9]+)?/";
    rules.push_back({{"trigger", top_frame_documents(filter)}, {"action", {{"type", "ignore-previous-rules"}}}});
  }
  return rules.dump();
}

}  // namespace shell

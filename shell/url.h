// Backend contract (shell/backend_contract.cmake): a backend defines what this header declares.
// A URL as the engine parsed it. The web view hands us URLs that WebKit has
// already parsed and serialised by the WHATWG URL Standard, so splitting that
// serialisation is exact; arbitrary text goes through the engine's own parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

class Url {
 public:
  // For text the engine produced (a navigation's URI, a page's URI).
  static std::optional<Url> from_serialised(std::string text);
  // For any text: WebKit's WHATWG parser decides, as a page's `new URL()` would.
  static std::optional<Url> parse(std::string_view text);

  const std::string& scheme() const { return scheme_; }
  // The host as the URL Standard serialises it (IPv6 in brackets); none for
  // URLs without an authority such as about:, data: or mailto:.
  const std::optional<std::string>& host() const { return host_; }
  const std::string& str() const { return text_; }

 private:
  std::string text_;
  std::string scheme_;
  std::optional<std::string> host_;
};

}  // namespace shell

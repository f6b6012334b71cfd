// The pages that ship inside the executable, answered under the application
// origin. They are stored Brotli-compressed and inflated when served. There is
// no file system behind the store: a request path only ever selects one of
// the fixed keys, whatever it decodes to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell {

struct StoredPage {
  std::string_view key;  // "/splash.html"
  std::span<const std::uint8_t> brotli;
  std::size_t size;  // inflated size
};

struct ServedPage {
  std::string key;
  std::string body;
  std::string_view mime_type;
};

class PageStore {
 public:
  constexpr PageStore() = default;
  explicit constexpr PageStore(std::span<const StoredPage> pages) : pages_(pages) {}

  bool contains(std::string_view key) const;
  // The page's bytes, inflated; nothing for an unknown key or a corrupt entry.
  std::optional<std::string> inflate(std::string_view key) const;
  // The key that answers a request path of the application origin.
  std::optional<std::string> resolve(std::string_view request_path) const;
  // resolve() then inflate().
  std::optional<ServedPage> serve(std::string_view request_path) const;

  std::span<const StoredPage> pages() const { return pages_; }

 private:
  std::span<const StoredPage> pages_;
};

// Percent-decoding as the URL Standard does it: a "%" not followed by two hex
// digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace shell

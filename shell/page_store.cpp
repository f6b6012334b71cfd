/*
 * Answers a request path with a stored page: serve() has resolve() pick a key, inflates that entry
 * and adds a type read from the key's ending. A path that matches no page falls back to
 * "/index.html", so resolve() returns nothing only when that key is absent too. The store views
 * its table without owning it, so the table must outlive it.
 */
#include "shell/page_store.h"

#include <brotli/decode.h>

namespace shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const StoredPage* find(std::span<const StoredPage> pages, std::string_view key) {
  for (const auto& page : pages)
    if (page.key == key) return &page;
  return nullptr;
}

std::string_view mime_for(std::string_view key) {
  if (key.ends_with(".html")) return "text/html";
  return "application/octet-stream";
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a "%4" at the end is copied as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        // The loop's own step passes the third character. Output is not decoded again: "%252F"
        // becomes "%2F".
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

bool PageStore::contains(std::string_view key) const { return find(pages_, key) != nullptr; }

std::optional<std::string> PageStore::inflate(std::string_view key) const {
  const StoredPage* page = find(pages_, key);
  if (!page) return std::nullopt;
  std::string out(page->size, '\0');
  std::size_t decoded = out.size();
  // `decoded` goes in as the buffer's capacity and comes back as the bytes written. Longer output
  // fails the call, shorter output the size comparison.
  const auto status = BrotliDecoderDecompress(page->brotli.size(), page->brotli.data(), &decoded,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != page->size) return std::nullopt;
  return out;
}

std::optional<std::string> PageStore::resolve(std::string_view request_path) const {
  std::string_view path = request_path;
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string name = percent_decode(path);
  if (name.empty()) {
    name = "index.html";
  } else if (name.front() == '/') {
    name.erase(0, 1);
  }
  // The order decides: "/docs/" tries "/docs", "/docs.html", "/docs/index.html", then
  // "/index.html".
  for (const std::string& candidate : {name, name + ".html", name + "/index.html", std::string("index.html")}) {
    std::string key = "/" + candidate;
    if (contains(key)) return key;
  }
  return std::nullopt;
}

std::optional<ServedPage> PageStore::serve(std::string_view request_path) const {
  auto key = resolve(request_path);
  if (!key) return std::nullopt;
  auto body = inflate(*key);
  if (!body) return std::nullopt;
  // The key is copied, not moved, because mime_for() still reads it afterwards.
  return ServedPage{*key, std::move(*body), mime_for(*key)};
}

}  // namespace shell

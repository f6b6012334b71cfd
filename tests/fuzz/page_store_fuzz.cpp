// libFuzzer target for the page store: any request path of the application
// origin selects one of the stored pages or none, and serves exactly that
// page; a stored entry whose compressed bytes are damaged is refused, never
// read past.
#include <brotli/encode.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/page_store.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using fuzz::check;

struct Pages {
  std::vector<std::string> keys{"/index.html", "/splash.html", "/docs/index.html", "/a%2Fb.html"};
  std::vector<std::string> bodies, packed;
  std::vector<shell::StoredPage> pages;

  Pages() {
    for (const auto& key : keys) {
      bodies.push_back("<!doctype html><title>" + key + "</title>");
      const std::string& body = bodies.back();
      std::string out(BrotliEncoderMaxCompressedSize(body.size()), '\0');
      std::size_t n = out.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, body.size(),
                            reinterpret_cast<const std::uint8_t*>(body.data()), &n,
                            reinterpret_cast<std::uint8_t*>(out.data()));
      out.resize(n);
      packed.push_back(std::move(out));
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
      pages.push_back(
          {keys[i], {reinterpret_cast<const std::uint8_t*>(packed[i].data()), packed[i].size()}, bodies[i].size()});
    }
  }
};

const Pages& pages() {
  static const Pages p;
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  if (data[0] % 2 == 0) {
    // A request path.
    const shell::PageStore store(pages().pages);
    const auto key = store.resolve(rest);
    const auto served = store.serve(rest);
    check(key.has_value() == served.has_value());
    if (served) {
      std::size_t i = 0;
      while (i < pages().keys.size() && pages().keys[i] != served->key) ++i;
      check(i < pages().keys.size());
      check(*key == served->key);
      check(served->body == pages().bodies[i]);
      check(served->mime_type == "text/html");
    }
    // Decoding never lengthens, and leaves text without "%" alone.
    const std::string decoded = shell::percent_decode(rest);
    check(decoded.size() <= rest.size());
    if (rest.find('%') == std::string_view::npos) check(decoded == rest);
  } else {
    // A damaged entry: the first two bytes claim its size, the rest are its
    // compressed bytes.
    if (rest.size() < 2) return 0;
    const std::size_t claimed = std::uint8_t(rest[0]) << 8 | std::uint8_t(rest[1]);
    const std::string_view bytes = rest.substr(2);
    // Held in a buffer of its own size, so a read past it is seen.
    const std::vector<std::uint8_t> held(bytes.begin(), bytes.end());
    const shell::StoredPage entry{"/x.html", {held.data(), held.size()}, claimed};
    const shell::PageStore store({&entry, 1});
    if (const auto body = store.inflate("/x.html")) check(body->size() == claimed);
    if (const auto served = store.serve("/x")) check(served->body.size() == claimed);
  }
  return 0;
}

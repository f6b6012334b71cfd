// libFuzzer target for the base64 decoder pages send bytes through: it
// accepts exactly padded base64, decodes it to the bytes it stands for, and
// whatever bytes are encoded come back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base64.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using fuzz::check;

constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The grammar, written out apart from the decoder: groups of four alphabet
// bytes, the last of which may end in "=" or "==".
bool is_padded_base64(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  for (std::size_t i = 0; i + pad < text.size(); ++i) {
    if (ALPHABET.find(text[i]) == std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto decoded = shell::decode_base64(text);
  check(decoded.has_value() == is_padded_base64(text));
  if (decoded) {
    const std::size_t pad = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    check(decoded->size() == text.size() / 4 * 3 - pad);
    // Re-encoding gives the text back, but for the unused low bits of the
    // last group, which a decoder may ignore.
    const std::string again = shell::encode_base64(*decoded);
    check(again.size() == text.size());
    check(std::string_view(again).substr(0, again.size() - (pad ? 4 : 0)) ==
          text.substr(0, text.size() - (pad ? 4 : 0)));
    check(shell::decode_base64(again) == decoded);
  }

  // Any bytes survive the trip.
  const std::vector<std::uint8_t> bytes(data, data + size);
  const std::string encoded = shell::encode_base64(bytes);
  check(is_padded_base64(encoded));
  check(shell::decode_base64(encoded) == bytes);
  return 0;
}

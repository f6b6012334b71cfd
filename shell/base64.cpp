/*
 * Converts between bytes and base64 text through 24-bit groups, three bytes to four characters;
 * decoding refuses the whole text at the first misplaced character, and encoding pads the last
 * group.
 */
#include "shell/base64.h"

namespace shell {

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding counts only in the last two places of the last group: "QQ==" passes, while in
      // "Q===" the first '=' goes to value(), gives -1 and fails.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad) return std::nullopt;  // data after padding
      v[k] = value(c);
      if (v[k] < 0) return std::nullopt;
    }
    // For "QUI=" the values 16, 20, 8 and 0 make 0x414200; with one pad, the bytes 0x41 and 0x42
    // are kept.
    const std::uint32_t n =
        (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) | (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
    out.push_back(std::uint8_t(n >> 16));
    if (pad < 2) out.push_back(std::uint8_t(n >> 8));
    if (pad < 1) out.push_back(std::uint8_t(n));
  }
  return out;
}

std::string encode_base64(std::span<const std::uint8_t> bytes) {
  static constexpr char A[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups: 4 bytes need 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    out += {A[n >> 18], A[(n >> 12) & 63], A[(n >> 6) & 63], A[n & 63]};
  }
  // One or two bytes remain. A single 0x41 makes 0x410000, whose top two indices are both 16,
  // giving "QQ==".
  if (const std::size_t rest = bytes.size() - i) {
    std::uint32_t n = std::uint32_t(bytes[i]) << 16;
    if (rest == 2) n |= std::uint32_t(bytes[i + 1]) << 8;
    out += A[n >> 18];
    out += A[(n >> 12) & 63];
    out += rest == 2 ? A[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace shell

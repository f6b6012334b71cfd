// Base64 (RFC 4648, the standard alphabet, padded) as the page API sends
// bytes inside the JSON of a call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Nothing for text that is not padded base64: a length that is not a
// multiple of four, a byte outside the alphabet, or padding anywhere but at
// the end.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);
std::string encode_base64(std::span<const std::uint8_t> bytes);

}  // namespace shell

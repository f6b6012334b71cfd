// Text from outside the process (arguments, what another copy sends, HTTP
// bodies) as UTF-8: checked strictly, or repaired where it is ill-formed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above
// U+10FFFF. NUL is valid.
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every ill-formed subsequence replaced by U+FFFD, one
// replacement per maximal subpart as Unicode recommends (and as the WHATWG
// Encoding Standard decodes UTF-8, so a body reads as a browser reads it).
// Valid text comes back unchanged.
std::string to_valid_utf8(std::string_view bytes);

// Text as a menu, tray or panel draws it: at most `max` bytes of it, cut
// before a character that would not fit whole, then an ellipsis. Drawing
// costs far more than the text (an 8 MiB label takes the toolkit most of a
// gigabyte and seconds to lay out), and no label or tooltip needs more.
std::string shown_text(std::string_view text, std::size_t max);
inline constexpr std::size_t MAX_SHOWN_LABEL = 256;
inline constexpr std::size_t MAX_SHOWN_TOOLTIP = 1024;

}  // namespace shell

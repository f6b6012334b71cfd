// Text from outside the process (arguments, what another copy sends, HTTP
// bodies) as UTF-8: checked strictly, or repaired where it is ill-formed.
#pragma once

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

}  // namespace shell

// A failed expectation ends the process at once: no unwinding, no exit
// event, no clean-up. The message and the place it was detected go to stderr.
#pragma once

#include <source_location>
#include <string_view>

namespace shell {

[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

}  // namespace shell

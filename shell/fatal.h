// A failed expectation ends the process at once: no unwinding, no exit
// event, no clean-up. The message and the place it was detected go to stderr.
#pragma once

#include <source_location>
#include <string_view>

namespace shell {

[[noreturn]] void fatal(std::string_view message, std::source_location where = std::source_location::current());

// Ends the process now with `code`: output is flushed, and no destructor,
// exit handler or thread gets to run (detached workers must not be waited
// for or raced by static destructors). Builds with LeakSanitizer check for
// leaks first, since its own check at exit never runs on this path.
[[noreturn]] void exit_now(int code);

}  // namespace shell

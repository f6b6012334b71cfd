#include "shell/fatal.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#ifdef QUILLON_LEAK_CHECK_AT_EXIT
#include <sanitizer/lsan_interface.h>
#endif

namespace shell {

void fatal(std::string_view message, std::source_location where) {
  std::fprintf(stderr, "%.*s\n  at %s:%u (%s)\n", static_cast<int>(message.size()), message.data(), where.file_name(),
               static_cast<unsigned>(where.line()), where.function_name());
  std::fflush(stderr);
  std::abort();
}

void exit_now(int code) {
  std::fflush(nullptr);
#ifdef QUILLON_LEAK_CHECK_AT_EXIT
  // Reports and ends the process with LeakSanitizer's exit code if anything
  // is left unreachable.
  __lsan_do_leak_check();
#endif
  _exit(code);
}

}  // namespace shell

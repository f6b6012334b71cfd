#include "shell/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace shell {

void fatal(std::string_view message, std::source_location where) {
  std::fprintf(stderr, "%.*s\n  at %s:%u (%s)\n", static_cast<int>(message.size()),
               message.data(), where.file_name(), static_cast<unsigned>(where.line()),
               where.function_name());
  std::fflush(stderr);
  std::abort();
}

}  // namespace shell

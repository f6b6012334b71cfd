/*
 * Reads the process's own arguments from procfs until end of file, then splits them at their NULs;
 * if the file cannot be opened the list is empty.
 */
#include "shell/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace shell {

std::vector<std::string> command_line() {
  const int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string raw;
  char buf[4096];
  while (true) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    raw.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);

  // Each argument is followed by a NUL, the last one included.
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < raw.size()) {
    // An empty argument is kept: "a\0\0b\0" gives "a", "" and "b".
    auto end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.emplace_back(raw, start, end - start);
    start = end + 1;
  }
  return args;
}

}  // namespace shell

// The memory this process may use, for the engine's ceiling
// (shell/memory_ceiling.h): the RAM, or a control group's limit when that is
// lower. A limit can sit on any group above ours, so each is read up to the
// root; the file names are those of cgroup v2 and of v1's memory controller.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

#include "shell/memory_ceiling.h"

namespace shell {
namespace {

// A limit file's number, or 0 for none ("max", a v1 group's "unlimited"
// figure near 2^63, or nothing readable).
std::uint64_t read_limit(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  if (!(in >> text) || text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  if (text.size() > 18) return 0;
  const std::uint64_t value = std::stoull(text);
  return value >= (std::uint64_t(1) << 62) ? 0 : value;
}

std::uint64_t lowest_limit_up_from(const std::string& root, std::string group, const char* file) {
  std::uint64_t lowest = 0;
  while (true) {
    const std::uint64_t limit = read_limit(root + group + "/" + file);
    if (limit && (!lowest || limit < lowest)) lowest = limit;
    if (group.empty() || group == "/") break;
    group.erase(group.rfind('/'));
  }
  return lowest;
}

}  // namespace

std::uint64_t usable_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  std::uint64_t usable = pages > 0 && page_size > 0 ? std::uint64_t(pages) * std::uint64_t(page_size) : 0;
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  while (std::getline(groups, line)) {
    // "ID:CONTROLLERS:PATH"; v2's one line has ID 0 and no controllers.
    const auto first = line.find(':');
    const auto second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (path.empty() || path[0] != '/' || path.find("/..") != std::string::npos) continue;
    std::uint64_t limit = 0;
    if (line.compare(0, first, "0") == 0 && controllers.empty()) {
      limit = lowest_limit_up_from("/sys/fs/cgroup", path, "memory.max");
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      limit = lowest_limit_up_from("/sys/fs/cgroup/memory", path, "memory.limit_in_bytes");
    }
    if (limit && (!usable || limit < usable)) usable = limit;
  }
  return usable;
}

}  // namespace shell

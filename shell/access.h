// Which host operations pages may call over the page bridge.
#pragma once

#include <string>
#include <vector>

namespace shell {

struct AccessRule {
  std::string window_pattern;      // glob, e.g. "main"
  bool local_pages = false;        // pages of the application origin
  std::string remote_pattern;      // URL pattern, e.g. "https://example.com/*"
  std::vector<std::string> permissions;
};

}  // namespace shell

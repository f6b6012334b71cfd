// Path strings by POSIX rules, as the page API's path operations answer
// them: lexical only, so nothing here looks at the file system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell::posix_path {

// "." and empty segments go, ".." takes the segment before it (and stops at
// the root of an absolute path). A trailing slash is kept; "" is ".".
std::string normalize(std::string_view path);
// The non-empty parts one after another, normalized.
std::string join(const std::vector<std::string>& parts);
// The absolute path the parts name, read from the right until one is
// absolute, after `cwd` when none is; no trailing slash.
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd);
// The path without its last segment ("." when there is none before it).
std::string dirname(std::string_view path);
// The last segment, less `ext` when it ends with it and is more than it.
std::string basename(std::string_view path, std::string_view ext = {});
// The last segment's extension from its last dot, or "" for none or a
// name that only starts with a dot.
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);

}  // namespace shell::posix_path

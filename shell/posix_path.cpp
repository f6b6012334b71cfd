/*
 * Takes paths apart and rebuilds them as text. join() and resolve() only assemble a raw string and
 * leave dots and doubled slashes to normalize(). dirname(), basename() and extname() cut the text
 * as it stands, without resolving "..". The segment lists are views, so the string they came from
 * must outlive them.
 */
#include "shell/posix_path.h"

namespace shell::posix_path {
namespace {

std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < path.size()) {
    const std::size_t j = path.find('/', i);
    const std::size_t end = j == std::string_view::npos ? path.size() : j;
    // Leading and doubled slashes give empty stretches, which are dropped here.
    if (end > i) out.push_back(path.substr(i, end - i));
    i = end + 1;
  }
  return out;
}

// One character always stays of a non-empty path, so "///" becomes "/" and the root is not lost.
std::string_view strip_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = path.front() == '/';
  const bool trailing = path.back() == '/';
  std::vector<std::string_view> kept;
  for (auto seg : segments(path)) {
    if (seg == ".") continue;
    if (seg == "..") {
      // A ".." cancels a name but not a ".." kept before it: "a/../../b" gives "../b". At the root
      // it is dropped, so "/../a" gives "/a".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(seg);
      }
      continue;
    }
    kept.push_back(seg);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) out += '/';
    out += kept[i];
  }
  if (out.empty()) return absolute ? "/" : ".";
  if (trailing && out != "/") out += '/';
  return out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += p;
  }
  return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view cwd) {
  std::string path;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it->empty()) continue;
    // Parts are put in front, right to left: "/a", "/c", "d" gives "d", then "/c/d", and stops
    // before "/a".
    path.insert(0, path.empty() ? *it : *it + '/');
    if (it->front() == '/') break;
  }
  if (path.empty() || path.front() != '/') {
    // The result is absolute only if `cwd` is; that is not checked here.
    path = path.empty() ? std::string(cwd) : std::string(cwd) + "/" + path;
  }
  std::string out = normalize(path);
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  path = strip_trailing_slashes(path);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // For "/a" the cut below would leave an empty string instead of the root.
  if (slash == 0) return "/";
  return std::string(strip_trailing_slashes(path.substr(0, slash)));
}

std::string basename(std::string_view path, std::string_view ext) {
  path = strip_trailing_slashes(path);
  if (path == "/") return "";
  const auto slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The size test keeps a name that is nothing but the extension: ".html" less ".html" stays
  // ".html".
  if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext)) base.remove_suffix(ext.size());
  return std::string(base);
}

std::string extname(std::string_view path) {
  const std::string base = basename(path, {});
  const auto dot = base.rfind('.');
  // A dot at the start marks no extension: ".profile" gives "", while "a.tar.gz" gives ".gz".
  if (dot == std::string::npos || dot == 0) return "";
  return base.substr(dot);
}

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

}  // namespace shell::posix_path

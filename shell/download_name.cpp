#include "shell/download_name.h"

#include <algorithm>

namespace shell {

namespace {

// Where the extension starts: the last dot that is not the first character,
// taking ".tar.gz"-style pairs whole.
std::size_t extension_start(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name.size();
  if (dot >= 4 && name.compare(dot - 4, 4, ".tar") == 0 && dot - 4 > 0) return dot - 4;
  return dot;
}

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string cut_utf8(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string safe_file_name(std::string_view suggested, std::size_t max_bytes) {
  // Only the last path segment, whichever separator the server used.
  const auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);

  std::string name;
  for (unsigned char c : suggested) {
    if (c < 0x20 || c == 0x7F) continue;
    name.push_back(char(c));
  }
  const auto first = name.find_first_not_of(". \t");
  name = first == std::string::npos ? std::string() : name.substr(first);
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  if (name.empty()) return "download";

  if (name.size() > max_bytes) {
    const auto ext_at = extension_start(name);
    std::string ext = name.substr(ext_at);
    // Not an extension worth keeping, or one that would leave no stem.
    if (ext.size() > 32 || ext.size() >= max_bytes) ext.clear();
    name = cut_utf8(name.substr(0, ext.empty() ? name.size() : ext_at), max_bytes - ext.size()) + ext;
    if (name.empty()) return "download";
  }
  return name;
}

std::string unique_file_name(const std::string& name, const std::function<bool(const std::string&)>& taken,
                             std::size_t max_bytes) {
  if (!taken(name)) return name;
  const auto ext_at = extension_start(name);
  const std::string stem = name.substr(0, ext_at);
  const std::string ext = name.substr(ext_at);
  for (unsigned n = 1;; ++n) {
    const std::string suffix = " (" + std::to_string(n) + ")";
    const std::size_t room = max_bytes - std::min(max_bytes, suffix.size() + ext.size());
    std::string candidate = cut_utf8(stem, room);
    candidate += suffix;
    candidate += ext;
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace shell

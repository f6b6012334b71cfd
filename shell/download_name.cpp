/*
 * Works purely on strings: what a server, a page or a URL says goes in, and a name for the disk
 * comes out. download_name picks the raw name, safe_file_name reduces it to one plain path
 * segment, and unique_file_name numbers it until the caller's `taken` accepts it. The order
 * matters, because the raw name may still hold separators and control characters. All three split
 * a name with extension_start, and both length limits cut through cut_utf8. No state is kept and
 * the disk is not touched.
 */
#include "shell/download_name.h"

#include <algorithm>

namespace shell {

namespace {

// Where the extension starts: the last dot that is not the first character,
// taking ".tar.gz"-style pairs whole.
std::size_t extension_start(const std::string& name) {
  // A name without an extension gives its size, so substr from here is empty. "a.tar.gz" has its
  // last dot at 5 and ".tar" at 1, so 1 is returned; ".tar.gz" would be left without a stem, so it
  // splits at 4 instead.
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name.size();
  if (dot >= 4 && name.compare(dot - 4, 4, ".tar") == 0 && dot - 4 > 0) return dot - 4;
  return dot;
}

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string cut_utf8(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte dropped. While it is a continuation byte the cut lies inside a
  // character, so it moves back: "aé" is three bytes, and a limit of 2 gives "a".
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The usual extension of a type, for a name that has none; nothing for a
// type without one or one we do not know (a wrong guess is worse than none).
std::string_view extension_for(std::string_view mime_type) {
  // Parameters go first: "text/html; charset=utf-8" is looked up as "text/html".
  mime_type = mime_type.substr(0, mime_type.find(';'));
  while (!mime_type.empty() && mime_type.back() == ' ') mime_type.remove_suffix(1);
  static constexpr std::pair<std::string_view, std::string_view> KNOWN[] = {
      {"text/plain", ".txt"},
      {"text/html", ".html"},
      {"text/csv", ".csv"},
      {"text/markdown", ".md"},
      {"text/calendar", ".ics"},
      {"application/pdf", ".pdf"},
      {"application/json", ".json"},
      {"application/zip", ".zip"},
      {"application/gzip", ".gz"},
      {"application/xml", ".xml"},
      {"text/xml", ".xml"},
      {"image/png", ".png"},
      {"image/jpeg", ".jpg"},
      {"image/gif", ".gif"},
      {"image/webp", ".webp"},
      {"image/svg+xml", ".svg"},
      {"audio/mpeg", ".mp3"},
      {"video/mp4", ".mp4"},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", ".docx"},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ".xlsx"},
      {"application/vnd.openxmlformats-officedocument.presentationml.presentation", ".pptx"},
  };
  for (const auto& [type, extension] : KNOWN) {
    // Only the incoming type is lowered, so entries in KNOWN must be lowercase. Comparing both
    // ranges to their ends keeps a mere prefix from matching.
    if (std::equal(type.begin(), type.end(), mime_type.begin(), mime_type.end(),
                   [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b); })) {
      return extension;
    }
  }
  return {};
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A percent sign without two hex digits after it stays as it is, so "100%" survives. Decoded
    // bytes can be separators or control characters, which safe_file_name deals with later.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += char(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string download_name(std::string_view disposition, std::string_view suggested, std::string_view url_path,
                          std::string_view mime_type) {
  if (!disposition.empty()) return std::string(disposition);
  std::string name;
  if (!suggested.empty() && suggested != "download") {
    name = suggested;
  } else {
    // The query goes before the last slash is sought, or "/get/file?next=/x" would give "x".
    // Decoding comes after the split, so an encoded slash does not move it.
    url_path = url_path.substr(0, url_path.find_first_of("?#"));
    name = percent_decode(url_path.substr(url_path.rfind('/') + 1));
    if (name.empty()) return std::string(suggested);
  }
  // A leading dot is no extension, so ".profile" gets one here, while "v1.2" counts as having ".2"
  // and gets none.
  if (extension_start(name) == name.size()) name += extension_for(mime_type);
  return name;
}

std::string safe_file_name(std::string_view suggested, std::size_t max_bytes) {
  // Only the last path segment, whichever separator the server used.
  const auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);

  std::string name;
  for (unsigned char c : suggested) {
    if (c < 0x20 || c == 0x7F) continue;
    name.push_back(char(c));
  }
  // This has to follow the removal of control characters, since one in front of a dot would
  // otherwise shield it.
  const auto first = name.find_first_not_of(". \t");
  name = first == std::string::npos ? std::string() : name.substr(first);
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  if (name.empty()) return "download";

  if (name.size() > max_bytes) {
    const auto ext_at = extension_start(name);
    std::string ext = name.substr(ext_at);
    // Not an extension worth keeping, or one that would leave no stem.
    if (ext.size() > 32 || ext.size() >= max_bytes) ext.clear();
    // With a limit of 10, "abcdefghij.txt" keeps ".txt" and six bytes of stem: "abcdef.txt". The
    // check above keeps the subtraction from going below zero.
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
    // Worked out anew each round because the number grows: with 255 bytes and ".bin", " (9)"
    // leaves 247 for the stem and " (10)" leaves 246. The min keeps the unsigned subtraction from
    // wrapping.
    const std::size_t room = max_bytes - std::min(max_bytes, suffix.size() + ext.size());
    std::string candidate = cut_utf8(stem, room);
    candidate += suffix;
    candidate += ext;
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace shell

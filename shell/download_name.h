// Names for downloaded files. The name comes from the server (a
// Content-Disposition header, the URL's last segment, a page's download
// attribute), so it is made safe before it names anything on disk.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace shell {

// The longest name a directory entry may have on the file systems we save to.
inline constexpr std::size_t FILE_NAME_MAX = 255;

// A plain file name from what the server suggested: no directory part, no
// path separators, no control characters, no leading dots or spaces (no
// hidden files, no "..") and at most `max_bytes` bytes, cut on a character
// boundary with the extension kept. Nothing usable left gives "download".
// A caller that puts suffixes of its own on the name (a temporary file's)
// asks for that much less than FILE_NAME_MAX.
std::string safe_file_name(std::string_view suggested, std::size_t max_bytes = FILE_NAME_MAX);

// The name a download asks for, before it is made safe: the server's
// (`disposition`, its Content-Disposition filename) as it is; else the
// engine's suggestion (a page's download attribute, or the address's last
// segment) unless that is empty or the engine's own "download" for a
// response it could not name, in which case the last segment of the URL's
// path (percent-encoded as it travels). A name that is not the server's
// gets an extension from `mime_type` when it has none of its own ("report"
// served as text/plain is "report.txt"). Nothing at all gives "".
std::string download_name(std::string_view disposition, std::string_view suggested, std::string_view url_path,
                          std::string_view mime_type);

// `name` itself when it is free, else the first free "stem (N).ext",
// N = 1, 2, ... ("report.bin" → "report (1).bin", "a.tar.gz" → "a (1).tar.gz"),
// the stem cut on a character boundary so the whole stays within `max_bytes`.
std::string unique_file_name(const std::string& name, const std::function<bool(const std::string&)>& taken,
                             std::size_t max_bytes = FILE_NAME_MAX);

}  // namespace shell

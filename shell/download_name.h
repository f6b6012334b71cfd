// Names for downloaded files. The name comes from the server (a
// Content-Disposition header, the URL's last segment, a page's download
// attribute), so it is made safe before it names anything on disk.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace shell {

// A plain file name from what the server suggested: no directory part, no
// path separators, no control characters, no leading dots or spaces (no
// hidden files, no "..") and at most 255 bytes, cut on a character boundary
// with the extension kept. Nothing usable left gives "download".
std::string safe_file_name(std::string_view suggested);

// `name` itself when it is free, else the first free "stem (N).ext",
// N = 1, 2, ... ("report.bin" → "report (1).bin", "a.tar.gz" → "a (1).tar.gz").
std::string unique_file_name(const std::string& name, const std::function<bool(const std::string&)>& taken);

}  // namespace shell

// Everything the platform's own parts say to the user, in one table: the
// downloads strip and the find bar, whichever toolkit draws them. The
// client's own words (its tray menu) are the client's, in src/app/ui_text.h.
//
// A text with "{}" takes one argument there, given by fill(); the comment
// beside it says what. Tests and users read these exact bytes.
#pragma once

#include <string>
#include <string_view>

namespace shell::text {

// The downloads strip: a row's name until the engine names the file, and
// its buttons.
inline constexpr const char* DOWNLOAD_STARTING = "正在下载…";
inline constexpr const char* DOWNLOAD_OPEN = "打开";
inline constexpr const char* DOWNLOAD_OPEN_FOLDER = "打开所在文件夹";
inline constexpr const char* DOWNLOAD_CANCEL = "取消";

// A download row's status once the download has ended.
inline constexpr const char* DOWNLOAD_DONE = "下载完成";
inline constexpr const char* DOWNLOAD_FAILED = "下载失败：{}";  // {}: why, one of the three below or the engine's
inline constexpr const char* DOWNLOAD_CANCELLED = "已取消";
inline constexpr const char* DOWNLOAD_NOT_SAVED = "无法保存文件";
inline constexpr const char* DOWNLOAD_NO_FOLDER = "无法创建下载文件夹 {}";  // {}: the download folder's path

// A saved file's row when the file would not open.
inline constexpr const char* DOWNLOAD_NO_APP = "没有可打开此文件的应用";
inline constexpr const char* DOWNLOAD_UNOPENABLE = "无法打开文件：{}";  // {}: the system's reason

// The find bar: what a screen reader reads for each part (and the buttons'
// tooltips), then the count of matches beside the entry.
inline constexpr const char* FIND_ENTRY = "查找";
inline constexpr const char* FIND_PREVIOUS = "上一处匹配";
inline constexpr const char* FIND_NEXT = "下一处匹配";
inline constexpr const char* FIND_CLOSE = "关闭查找";
inline constexpr const char* FIND_MATCHES = "{} 处匹配";    // {}: how many
inline constexpr const char* FIND_TOO_MANY = "{}+ 处匹配";  // {}: the most that are counted
inline constexpr const char* FIND_NO_MATCH = "无匹配";

// `text` with its "{}" replaced by `argument`. The argument is taken as it
// is: a "{}" in a folder's name or a system's message stays.
inline std::string fill(std::string_view text, std::string_view argument) {
  std::string out(text);
  if (const auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, argument);
  return out;
}

// A desktop notification's own action, for servers that show it as a button:
// it brings the window of the page that sent it back.
inline constexpr const char* NOTIFICATION_OPEN = "打开";

}  // namespace shell::text

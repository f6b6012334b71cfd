// Everything the client itself says to the user, in one table: the words
// are the client's own (they name the product), so they live here and not
// with the platform's (shell/ui_text.h). Tests and users read these exact
// bytes.
#pragma once

namespace quillon::text {

// The tray icon's tooltip, and its menu's items: the first brings the main
// window back, the second quits.
inline constexpr const char* TRAY_TOOLTIP = "Quillon";
inline constexpr const char* TRAY_TOOLTIP_UNREAD = "Quillon ({})";  // {}: the page's badge, how many unread
inline constexpr const char* TRAY_SHOW_MAIN_WINDOW = "显示 Quillon 主窗口";
inline constexpr const char* TRAY_QUIT = "退出 Quillon";

}  // namespace quillon::text

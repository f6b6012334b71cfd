// The tray icon: a left click or its menu's first item brings the main window
// back, the second item quits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/app.h"
#include "shell/tray.h"

namespace quillon {

inline constexpr const char* TRAY_ID = "quillon-tray";
inline constexpr const char* TRAY_SHOW_ID = "show";
inline constexpr const char* TRAY_QUIT_ID = "quit";

// Second step of the setup hook, after the main window.
shell::Result<void> create_tray(const shell::AppHandle& app);

// What the tray's handlers do, kept apart from doing it.
enum class TrayAction { None, ShowMainWindow, Quit };
TrayAction tray_menu_action(std::string_view item_id);
TrayAction tray_icon_action(const shell::TrayEvent& event);

// The tooltip for `unread` things (the page's badge; 0: none), and the
// tray's showing it.
std::string tray_tooltip(std::uint32_t unread);
void show_unread_in_tray(const shell::AppHandle& app, std::uint32_t unread);

void on_tray_menu_event(const shell::AppHandle& app, const shell::MenuEvent& event);
void on_tray_icon_event(const shell::TrayIcon& tray, const shell::TrayEvent& event);

}  // namespace quillon

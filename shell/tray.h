// Backend contract (shell/backend_contract.cmake): a backend defines what this header declares.
// Tray icons: the status item in the menu bar (macOS) or the notification
// area (Linux). A TrayIcon is a handle; the platform keeps the icon, its menu
// and its handlers until the process ends, whether or not the caller keeps a
// handle.
//
// Threading: icons are made on the main thread, and their events are
// delivered there.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/image.h"
#include "shell/menu.h"
#include "shell/result.h"

namespace shell {

class AppHandle;
class AppCore;
class TrayIcon;
struct TrayState;  // the backend's

enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class MouseButtonState { Up, Down };

// Pointer activity on one tray icon. Where the platform reports less than
// this (Linux hosts send only finished clicks), only what it reports arrives.
struct TrayEvent {
  TrayEventKind kind = TrayEventKind::Click;
  std::string id;                                        // the icon's id
  int x = 0, y = 0;                                      // screen position of the pointer, where the platform gives one
  MouseButton button = MouseButton::Left;                // Click, DoubleClick
  MouseButtonState button_state = MouseButtonState::Up;  // Click
};

using MenuEventHandler = std::function<void(const AppHandle&, const MenuEvent&)>;
using TrayEventHandler = std::function<void(const TrayIcon&, const TrayEvent&)>;

struct TrayIconSpec {
  std::string id;
  std::optional<Image> icon;
  // A template image is a shape in its alpha channel that the system draws
  // in the bar's own colour. Where the tray shows pixels as they are, the
  // shape is drawn in the colour of the desktop theme's text.
  bool icon_is_template = false;
  // The same picture by name in the desktop's icon theme, which trays that
  // follow the theme prefer (recolouring a symbolic icon as a template);
  // used only where the theme has it, and ignored where there is no theme.
  std::optional<std::string> icon_name;
  std::optional<std::string> tooltip;
  std::optional<std::string> title;  // text beside the icon
  std::optional<Menu> menu;
  // Whether a left click opens the menu (as a right click always does)
  // instead of reaching the tray-event handler.
  bool menu_on_left_click = true;
  MenuEventHandler on_menu_event;  // items of `menu` chosen
  TrayEventHandler on_tray_event;
};

class TrayIcon {
 public:
  // Puts the icon up. Fails on an empty or taken id, or a menu that another
  // icon shows. Where the platform has no place to show icons right now (no
  // tray is running) the icon still exists, and shows as soon as a tray
  // appears. Main thread only.
  static Result<TrayIcon> create(const AppHandle& app, TrayIconSpec spec);
  // The icon with that id, if one exists. Main thread only.
  static std::optional<TrayIcon> find(const AppHandle& app, std::string_view id);

  const std::string& id() const;
  AppHandle app() const;

  // What the icon shows now, as made or as last changed. Main thread only.
  std::optional<Image> icon() const;
  bool icon_is_template() const;
  std::optional<std::string> tooltip() const;
  std::optional<std::string> title() const;
  bool visible() const;
  bool menu_on_left_click() const;

  // Changes made after creation show at once. Main thread only.
  Result<void> set_icon(std::optional<Image> icon);
  void set_icon_is_template(bool is_template);
  void set_tooltip(const std::optional<std::string>& tooltip);
  void set_title(const std::optional<std::string>& title);
  // Fails for a menu that another icon shows.
  Result<void> set_menu(std::optional<Menu> menu);
  std::optional<Menu> menu() const;
  // A hidden icon still exists, and find() finds it, but the tray leaves it
  // out until it is made visible again.
  void set_visible(bool visible);
  void set_menu_on_left_click(bool on_left);
  // Takes the icon with that id away for good; false if there is none.
  // Handles to it stay valid and change nothing any more.
  static bool remove(const AppHandle& app, std::string_view id);

  // Internal: for the backend.
  explicit TrayIcon(std::shared_ptr<TrayState> state) : state_(std::move(state)) {}
  const std::shared_ptr<TrayState>& state() const { return state_; }

 private:
  std::shared_ptr<TrayState> state_;
};

}  // namespace shell

/*
 * Builds the tray icon and turns its events into actions on the app. Both handlers work in two
 * steps: a function without side effects maps the event to a TrayAction, then perform carries it
 * out. create_tray puts the handlers into the icon's spec and keeps no handle, so
 * show_unread_in_tray looks the icon up again by TRAY_ID.
 */
#include "app/client_tray.h"

#include "app/embedded.h"
#include "app/main_window.h"
#include "app/ui_text.h"
#include "shell/fatal.h"
#include "shell/image.h"
#include "shell/menu.h"
#include "shell/ui_text.h"

namespace quillon {
namespace {

void perform(const shell::AppHandle& app, TrayAction action) {
  switch (action) {
    case TrayAction::ShowMainWindow:
      show_main_window(app);
      break;
    case TrayAction::Quit:
      app.exit(0);
      break;
    case TrayAction::None:
      break;
  }
}

}  // namespace

TrayAction tray_menu_action(std::string_view item_id) {
  if (item_id == TRAY_SHOW_ID) return TrayAction::ShowMainWindow;
  if (item_id == TRAY_QUIT_ID) return TrayAction::Quit;
  // An id that is neither item's maps to None, which perform ignores.
  return TrayAction::None;
}

TrayAction tray_icon_action(const shell::TrayEvent& event) {
  // Only the release of the left button acts, so a press held down shows
  // nothing yet.
  const bool left_release = event.kind == shell::TrayEventKind::Click && event.button == shell::MouseButton::Left &&
                            event.button_state == shell::MouseButtonState::Up;
  return left_release ? TrayAction::ShowMainWindow : TrayAction::None;
}

std::string tray_tooltip(std::uint32_t unread) {
  // Zero gives the plain name without a count; 3 gives "Quillon (3)".
  if (unread == 0) return text::TRAY_TOOLTIP;
  return shell::text::fill(text::TRAY_TOOLTIP_UNREAD, std::to_string(unread));
}

void show_unread_in_tray(const shell::AppHandle& app, std::uint32_t unread) {
  // Without a tray icon the count is dropped, not kept for later.
  if (auto tray = shell::TrayIcon::find(app, TRAY_ID)) tray->set_tooltip(tray_tooltip(unread));
}

void on_tray_menu_event(const shell::AppHandle& app, const shell::MenuEvent& event) {
  perform(app, tray_menu_action(event.id));
}

void on_tray_icon_event(const shell::TrayIcon& tray, const shell::TrayEvent& event) {
  perform(tray.app(), tray_icon_action(event));
}

shell::Result<void> create_tray(const shell::AppHandle& app) {
  // The ids given here must be the ones tray_menu_action compares, or a chosen item does nothing.
  auto show = shell::MenuItem::create(app, TRAY_SHOW_ID, text::TRAY_SHOW_MAIN_WINDOW, true, std::nullopt);
  if (!show) return show.error();
  auto quit = shell::MenuItem::create(app, TRAY_QUIT_ID, text::TRAY_QUIT, true, std::nullopt);
  if (!quit) return quit.error();
  auto menu = shell::Menu::create(app, {*show, *quit});
  if (!menu) return menu.error();

  auto glyph = shell::decode_png(embedded::TRAY_GLYPH);
  // The glyph is compiled in, so a failure here is the build's and ends the run instead of being
  // returned like the others.
  if (!glyph) shell::fatal("embedded tray icon must decode: " + glyph.error().message);

  shell::TrayIconSpec spec;
  spec.id = TRAY_ID;
  spec.icon = std::move(glyph).value();
  spec.icon_is_template = true;
  spec.icon_name = app.config().identifier + "-tray-symbolic";
  spec.tooltip = tray_tooltip(0);
  spec.menu = std::move(menu).value();
  // A left click already brings the window back through on_tray_icon_event, so it must not open
  // the menu too.
  spec.menu_on_left_click = false;
  spec.on_menu_event = on_tray_menu_event;
  spec.on_tray_event = on_tray_icon_event;
  // The platform keeps the icon for the rest of the run; no handle is kept.
  if (auto tray = shell::TrayIcon::create(app, std::move(spec)); !tray) return tray.error();
  return {};
}

}  // namespace quillon

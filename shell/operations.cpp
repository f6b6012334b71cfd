#include "shell/operations.h"

namespace shell {
namespace {

constexpr ArgType STRING = ArgType::String, INTEGER = ArgType::Integer, NUMBER = ArgType::Number,
                  BOOL = ArgType::Boolean, OBJECT = ArgType::Object, ARRAY = ArgType::Array,
                  RESOURCE = ArgType::Resource, ANY = ArgType::Any;
constexpr bool OPTIONAL = true;
constexpr bool LOCAL_ONLY = true;

// Granted (in the group's default set) and refused operations side by side,
// group by group. A refused operation is known, so a page asking for it
// hears that it is refused rather than that it does not exist; refused ones
// have no parameters because no call of theirs gets that far.
std::vector<Operation> make_table() {
  const std::vector<Param> no_arguments;
  const std::vector<Param> window_label = {{"label", STRING, OPTIONAL}};
  // The resource a call acts on (an image, a menu, a tray icon), by its id.
  const Param resource = {"rid", RESOURCE};
  const std::vector<Param> resource_only = {resource};
  std::vector<Operation> table = {
      // application: 8 granted
      {"app.name", "app", true, no_arguments},
      {"app.version", "app", true, no_arguments},
      {"app.identifier", "app", true, no_arguments},
      {"app.bundle_type", "app", true, no_arguments},
      {"app.platform_version", "app", true, no_arguments},
      {"app.supports_multiple_windows", "app", true, no_arguments},
      {"app.listen", "app", true, {{"event", STRING}}},
      {"app.unlisten", "app", true, {{"event", STRING}, {"id", INTEGER}}},
      {"app.show", "app", false, no_arguments},
      {"app.hide", "app", false, no_arguments},
      {"app.set_theme", "app", false, no_arguments},
      {"app.set_dock_visibility", "app", false, no_arguments},
      {"app.remove_data_store", "app", false, no_arguments},
      // Outside the default set: only a client that shows a badge grants it.
      {"app.set_badge", "app", false, {{"count", INTEGER}}},

      // events: 4 granted
      {"event.listen", "event", true, {{"event", STRING}, {"target", STRING, OPTIONAL}}},
      {"event.unlisten", "event", true, {{"event", STRING}, {"id", INTEGER}}},
      {"event.emit", "event", true, {{"event", STRING}, {"payload", ANY, OPTIONAL}}},
      {"event.emit_to", "event", true, {{"target", STRING}, {"event", STRING}, {"payload", ANY, OPTIONAL}}},

      // images: 5 granted
      {"image.new", "image", true, {{"rgba", STRING}, {"width", INTEGER}, {"height", INTEGER}}},
      {"image.from_bytes", "image", true, {{"bytes", STRING}}},
      {"image.from_path", "image", true, {{"path", STRING}}, LOCAL_ONLY},
      {"image.rgba", "image", true, resource_only},
      {"image.size", "image", true, resource_only},

      // menus: 22 granted
      {"menu.new", "menu", true, {{"kind", STRING}, {"options", OBJECT, OPTIONAL}}},
      {"menu.append", "menu", true, {resource, {"items", ARRAY}}},
      {"menu.prepend", "menu", true, {resource, {"items", ARRAY}}},
      {"menu.insert", "menu", true, {resource, {"items", ARRAY}, {"position", INTEGER}}},
      {"menu.remove", "menu", true, {resource, {"item", RESOURCE}}},
      {"menu.remove_at", "menu", true, {resource, {"position", INTEGER}}},
      {"menu.items", "menu", true, resource_only},
      {"menu.get", "menu", true, {resource, {"id", STRING}}},
      {"menu.popup", "menu", true, {resource, {"window", STRING, OPTIONAL}, {"at", OBJECT, OPTIONAL}}},
      {"menu.create_default", "menu", true, no_arguments},
      {"menu.set_as_app_menu", "menu", true, resource_only},
      {"menu.set_as_window_menu", "menu", true, {resource, {"window", STRING, OPTIONAL}}},
      {"menu.text", "menu", true, resource_only},
      {"menu.set_text", "menu", true, {resource, {"text", STRING}}},
      {"menu.is_enabled", "menu", true, resource_only},
      {"menu.set_enabled", "menu", true, {resource, {"enabled", BOOL}}},
      {"menu.set_accelerator", "menu", true, {resource, {"accelerator", STRING, OPTIONAL}}},
      {"menu.set_as_windows_menu_for_nsapp", "menu", true, resource_only},
      {"menu.set_as_help_menu_for_nsapp", "menu", true, resource_only},
      {"menu.is_checked", "menu", true, resource_only},
      {"menu.set_checked", "menu", true, {resource, {"checked", BOOL}}},
      {"menu.set_icon", "menu", true, {resource, {"icon", RESOURCE, OPTIONAL}}},

      // paths: 8 granted
      {"path.resolve_directory", "path", true, {{"directory", STRING}, {"path", STRING, OPTIONAL}}},
      {"path.resolve", "path", true, {{"paths", ARRAY}}},
      {"path.normalize", "path", true, {{"path", STRING}}},
      {"path.join", "path", true, {{"paths", ARRAY}}},
      {"path.dirname", "path", true, {{"path", STRING}}},
      {"path.extname", "path", true, {{"path", STRING}}},
      {"path.basename", "path", true, {{"path", STRING}, {"ext", STRING, OPTIONAL}}},
      {"path.is_absolute", "path", true, {{"path", STRING}}},

      // resources: 1 granted
      {"resources.close", "resources", true, resource_only},

      // tray: 12 granted
      {"tray.new", "tray", true, {{"options", OBJECT, OPTIONAL}}},
      {"tray.get_by_id", "tray", true, {{"id", STRING}}},
      {"tray.remove_by_id", "tray", true, {{"id", STRING}}},
      {"tray.set_icon", "tray", true, {resource, {"icon", RESOURCE, OPTIONAL}}},
      {"tray.set_menu", "tray", true, {resource, {"menu", RESOURCE, OPTIONAL}}},
      {"tray.set_tooltip", "tray", true, {resource, {"tooltip", STRING, OPTIONAL}}},
      {"tray.set_title", "tray", true, {resource, {"title", STRING, OPTIONAL}}},
      {"tray.set_visible", "tray", true, {resource, {"visible", BOOL}}},
      {"tray.set_temp_dir_path", "tray", true, {resource, {"path", STRING, OPTIONAL}}},
      {"tray.set_icon_as_template", "tray", true, {resource, {"as_template", BOOL}}},
      {"tray.set_icon_with_as_template", "tray", true, {resource, {"icon", RESOURCE, OPTIONAL}, {"as_template", BOOL}}},
      {"tray.set_show_menu_on_left_click", "tray", true, {resource, {"on_left", BOOL}}},

      // web views: 4 granted
      {"webview.list", "webview", true, no_arguments},
      {"webview.position", "webview", true, window_label},
      {"webview.size", "webview", true, window_label},
      {"webview.toggle_devtools", "webview", true, window_label},
      {"webview.create", "webview", false, no_arguments},
      {"webview.close", "webview", false, no_arguments},
      {"webview.show", "webview", false, no_arguments},
      {"webview.hide", "webview", false, no_arguments},
      {"webview.set_size", "webview", false, no_arguments},
      {"webview.set_position", "webview", false, no_arguments},
      {"webview.set_focus", "webview", false, no_arguments},
      {"webview.set_zoom", "webview", false, no_arguments},
      {"webview.reparent", "webview", false, no_arguments},
      {"webview.set_background_color", "webview", false, no_arguments},
      {"webview.clear_browsing_data", "webview", false, no_arguments},

      // windows: 28 granted
      {"window.list", "window", true, no_arguments},
      {"window.current", "window", true, no_arguments},
      {"window.scale_factor", "window", true, window_label},
      {"window.inner_position", "window", true, window_label},
      {"window.outer_position", "window", true, window_label},
      {"window.inner_size", "window", true, window_label},
      {"window.outer_size", "window", true, window_label},
      {"window.is_fullscreen", "window", true, window_label},
      {"window.is_minimized", "window", true, window_label},
      {"window.is_maximized", "window", true, window_label},
      {"window.is_focused", "window", true, window_label},
      {"window.is_decorated", "window", true, window_label},
      {"window.is_resizable", "window", true, window_label},
      {"window.is_maximizable", "window", true, window_label},
      {"window.is_minimizable", "window", true, window_label},
      {"window.is_closable", "window", true, window_label},
      {"window.is_visible", "window", true, window_label},
      {"window.is_enabled", "window", true, window_label},
      {"window.is_always_on_top", "window", true, window_label},
      {"window.is_visible_on_all_workspaces", "window", true, window_label},
      {"window.title", "window", true, window_label},
      {"window.theme", "window", true, window_label},
      {"window.current_monitor", "window", true, window_label},
      {"window.primary_monitor", "window", true, no_arguments},
      {"window.monitor_from_point", "window", true, {{"x", NUMBER}, {"y", NUMBER}}},
      {"window.available_monitors", "window", true, no_arguments},
      {"window.cursor_position", "window", true, no_arguments},
      {"window.toggle_maximize", "window", true, window_label},
      {"window.create", "window", false, no_arguments},
      {"window.close", "window", false, no_arguments},
      {"window.destroy", "window", false, no_arguments},
      {"window.show", "window", false, no_arguments},
      {"window.hide", "window", false, no_arguments},
      {"window.minimize", "window", false, no_arguments},
      {"window.unminimize", "window", false, no_arguments},
      {"window.maximize", "window", false, no_arguments},
      {"window.unmaximize", "window", false, no_arguments},
      {"window.set_focus", "window", false, no_arguments},
      {"window.set_title", "window", false, no_arguments},
      {"window.set_size", "window", false, no_arguments},
      {"window.set_min_size", "window", false, no_arguments},
      {"window.set_max_size", "window", false, no_arguments},
      {"window.set_position", "window", false, no_arguments},
      {"window.center", "window", false, no_arguments},
      {"window.set_resizable", "window", false, no_arguments},
      {"window.set_maximizable", "window", false, no_arguments},
      {"window.set_minimizable", "window", false, no_arguments},
      {"window.set_closable", "window", false, no_arguments},
      {"window.set_decorations", "window", false, no_arguments},
      {"window.set_always_on_top", "window", false, no_arguments},
      {"window.set_fullscreen", "window", false, no_arguments},
      {"window.set_enabled", "window", false, no_arguments},
      {"window.set_theme", "window", false, no_arguments},
      {"window.set_icon", "window", false, no_arguments},
      {"window.set_skip_taskbar", "window", false, no_arguments},
      {"window.set_visible_on_all_workspaces", "window", false, no_arguments},
      {"window.request_user_attention", "window", false, no_arguments},
      {"window.start_dragging", "window", false, no_arguments},

      // launcher: URLs only, and only within a URL scope
      {"launcher.open_url", "launcher", false, {{"url", STRING}, {"with", STRING, OPTIONAL}}},
      {"launcher.open_path", "launcher", false, no_arguments},
      {"launcher.reveal_item", "launcher", false, no_arguments},
  };
  return table;
}

}  // namespace

const std::vector<Operation>& operations() {
  static const std::vector<Operation> table = make_table();
  return table;
}

const Operation* find_operation(std::string_view name) {
  for (const auto& op : operations()) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

}  // namespace shell

// Tray icons on Linux are StatusNotifierItems: an object on the session bus
// that a tray host (the panel) reads and draws, with its menu served beside
// it as com.canonical.dbusmenu by libdbusmenu-glib.
//
// Design note. Nothing here may stop the client: with no session bus the
// icon simply never shows, and with no host yet it shows once one appears.
// The item is announced to org.kde.StatusNotifierWatcher, and announced
// again each time a watcher appears (a panel started or restarted after us),
// because watchers forget their items when they go. A change is announced
// with the item's New* signal, on which hosts read the item again; a hidden
// icon stays on the bus with the status "Passive", which hosts leave out.
//
// Every callback arrives on the main context of the main thread: the bus
// is requested there, and GDBus delivers to the context of the caller.
#include "shell/tray.h"

#include <gio/gio.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/app_core.h"
#include "shell/fatal.h"
#include "shell/linux/menu_dbus.h"
#include "shell/linux/toolkit.h"
#include "shell/utf8.h"

namespace shell {
namespace {

constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
constexpr const char* ITEM_INTERFACE = "org.kde.StatusNotifierItem";

constexpr const char* ITEM_XML = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* item_interface() {
  static GDBusNodeInfo* node = [] {
    GError* error = nullptr;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(ITEM_XML, &error);
    if (!info) fatal(std::string("the status notifier interface must parse: ") + error->message);
    return info;
  }();
  return node->interfaces[0];
}

// IconPixmap wants ARGB32 in network byte order: A, R, G, B for each pixel.
// A template's colour is not its own: it takes `ink` and keeps its alpha.
std::vector<std::uint8_t> argb_network_order(const Image& image, const toolkit::Colour* ink) {
  std::vector<std::uint8_t> out(image.rgba.size());
  const auto channel = [](double v) { return std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    if (ink) {
      out[i] = std::uint8_t(std::lround(image.rgba[i + 3] * std::clamp(ink->alpha, 0.0, 1.0)));
      out[i + 1] = channel(ink->red);
      out[i + 2] = channel(ink->green);
      out[i + 3] = channel(ink->blue);
    } else {
      out[i] = image.rgba[i + 3];
      out[i + 1] = image.rgba[i];
      out[i + 2] = image.rgba[i + 1];
      out[i + 3] = image.rgba[i + 2];
    }
  }
  return out;
}

enum class NameState { Pending, Owned, Failed };

}  // namespace

struct TrayState {
  std::weak_ptr<AppCore> core;
  std::string id;
  std::optional<Image> icon;
  std::vector<std::uint8_t> icon_argb;
  bool icon_is_template = false;
  std::string icon_name;
  std::string tooltip;
  std::string title;
  std::optional<Menu> menu;
  bool menu_on_left_click = true;
  bool visible = true;
  MenuEventHandler on_menu_event;
  TrayEventHandler on_tray_event;

  // How the item shows itself on the bus.
  int serial = 0;  // N in org.kde.StatusNotifierItem-PID-N
  std::string bus_name;
  std::string item_path;
  std::string menu_path;
  GCancellable* cancellable = g_cancellable_new();
  GDBusConnection* bus = nullptr;
  guint object_id = 0;
  guint name_id = 0;
  guint watch_id = 0;
  NameState name = NameState::Pending;
  bool watcher_present = false;
  DbusmenuServer* menu_server = nullptr;

  ~TrayState();
};

namespace {

std::vector<std::shared_ptr<TrayState>>& trays() {
  static std::vector<std::shared_ptr<TrayState>> all;  // main thread only
  return all;
}

void watch_theme();

void update_pixels(TrayState& tray) {
  if (!tray.icon) {
    tray.icon_argb.clear();
    return;
  }
  if (!tray.icon_is_template) {
    tray.icon_argb = argb_network_order(*tray.icon, nullptr);
    return;
  }
  const toolkit::Colour ink = toolkit::theme_text_colour();
  tray.icon_argb = argb_network_order(*tray.icon, &ink);
}

// The icon's name, where the icon theme has it: a name the host cannot find
// would show as a missing icon rather than fall back to the pixels.
std::string themed_icon_name(const TrayState& tray) {
  if (tray.icon_name.empty()) return {};
  return toolkit::icon_theme_has(tray.icon_name) ? tray.icon_name : std::string();
}

GVariant* pixmaps(const TrayState& tray) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  if (tray.icon && !tray.icon_argb.empty()) {
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, tray.icon_argb.data(), tray.icon_argb.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", gint32(tray.icon->width), gint32(tray.icon->height), bytes);
  }
  return g_variant_builder_end(&builder);
}

GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error,
                       gpointer data) {
  const auto& tray = *static_cast<TrayState*>(data);
  const std::string property = name;
  if (property == "Category") return g_variant_new_string("ApplicationStatus");
  if (property == "Id") return g_variant_new_string(tray.id.c_str());
  if (property == "Title") return g_variant_new_string(shown_text(tray.title, MAX_SHOWN_LABEL).c_str());
  if (property == "Status") return g_variant_new_string(tray.visible ? "Active" : "Passive");
  if (property == "WindowId") return g_variant_new_int32(0);
  if (property == "IconPixmap") return pixmaps(tray);
  if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") return no_pixmaps();
  if (property == "IconName") return g_variant_new_string(themed_icon_name(tray).c_str());
  if (property == "IconThemePath" || property == "OverlayIconName" || property == "AttentionIconName" ||
      property == "AttentionMovieName") {
    return g_variant_new_string("");
  }
  if (property == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), shown_text(tray.tooltip, MAX_SHOWN_TOOLTIP).c_str(), "");
  }
  if (property == "ItemIsMenu") return g_variant_new_boolean(tray.menu && tray.menu_on_left_click);
  if (property == "Menu") return g_variant_new_object_path(tray.menu ? tray.menu_path.c_str() : "/");
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return nullptr;
}

// Replies go out from GDBus's worker thread. A handler may end the run at
// once (quit), so the host's answer is put on the wire before it runs.
void flush_answers(TrayState& tray) {
  if (tray.bus) g_dbus_connection_flush_sync(tray.bus, nullptr, nullptr);
}

void deliver(const std::shared_ptr<TrayState>& tray, const TrayEvent& event) {
  auto core = tray->core.lock();
  if (!core) return;
  if (tray->on_tray_event) tray->on_tray_event(TrayIcon(tray), event);
  core->dispatch(RunEvent{RunEvent::Kind::TrayEvent});
}

std::shared_ptr<TrayState> registered(TrayState* raw) {
  for (auto& tray : trays()) {
    if (tray.get() == raw) return tray;
  }
  return nullptr;
}

// Pops the item's menu up at a screen position, for hosts that ask the item
// to draw it.
void pop_up_menu(TrayState& tray, int x, int y) {
  if (!tray.menu) return;
  toolkit::pop_up_dbusmenu(dbusmenu_root(tray.menu->state()), x, y);
}

void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                 GDBusMethodInvocation* invocation, gpointer data) {
  const std::string name = method;
  // Answer first: the host must not wait on whatever the handler does.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  auto tray = registered(static_cast<TrayState*>(data));
  if (!tray) return;
  flush_answers(*tray);
  // Hosts send Activate for a finished primary click and SecondaryActivate
  // for a middle click. Most open the exported menu themselves on a right
  // click; those that cannot draw a dbusmenu ask the item with ContextMenu,
  // and get the same menu at the pointer. Scrolling means nothing here.
  if (name == "ContextMenu") {
    gint32 x = 0, y = 0;
    g_variant_get(params, "(ii)", &x, &y);
    pop_up_menu(*tray, x, y);
    return;
  }
  if (name != "Activate" && name != "SecondaryActivate") return;
  TrayEvent event;
  event.kind = TrayEventKind::Click;
  event.id = tray->id;
  g_variant_get(params, "(ii)", &event.x, &event.y);
  event.button = name == "Activate" ? MouseButton::Left : MouseButton::Middle;
  event.button_state = MouseButtonState::Up;
  deliver(tray, event);
}

const GDBusInterfaceVTable ITEM_VTABLE = {method_call, get_property, nullptr, {}};

void announce(TrayState& tray) {
  if (!tray.bus || !tray.watcher_present || tray.name == NameState::Pending) return;
  // The well-known name stands for the usual object path; an item elsewhere,
  // or one whose name is taken, is announced by its path, and the watcher
  // finds it under the sender's unique name.
  const bool by_name = tray.name == NameState::Owned && tray.item_path == "/StatusNotifierItem";
  const std::string& service = by_name ? tray.bus_name : tray.item_path;
  g_dbus_connection_call(tray.bus, WATCHER_NAME, WATCHER_PATH, WATCHER_NAME, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", service.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, tray.cancellable,
                         nullptr, nullptr);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::weak_ptr<TrayState>> weak(static_cast<std::weak_ptr<TrayState>*>(data));
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    // No session bus: the icon exists but nothing can show it.
    g_error_free(error);
    return;
  }
  auto tray = weak->lock();
  if (!tray) {
    g_object_unref(bus);
    return;
  }
  // The bus going away must not take the client with it.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  tray->bus = bus;
  TrayState* raw = tray.get();

  tray->object_id = g_dbus_connection_register_object(bus, tray->item_path.c_str(), item_interface(), &ITEM_VTABLE, raw,
                                                      nullptr, &error);
  if (!tray->object_id) {
    g_error_free(error);
    return;
  }
  if (tray->menu) {
    tray->menu_server = dbusmenu_server_new(tray->menu_path.c_str());
    dbusmenu_server_set_root(tray->menu_server, dbusmenu_root(tray->menu->state()));
  }
  tray->name_id = g_bus_own_name_on_connection(
      bus, tray->bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      [](GDBusConnection*, const gchar*, gpointer data) {
        auto& tray = *static_cast<TrayState*>(data);
        tray.name = NameState::Owned;
        announce(tray);
      },
      [](GDBusConnection*, const gchar*, gpointer data) {
        auto& tray = *static_cast<TrayState*>(data);
        tray.name = NameState::Failed;
        announce(tray);
      },
      raw, nullptr);
  tray->watch_id = g_bus_watch_name_on_connection(
      bus, WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        auto& tray = *static_cast<TrayState*>(data);
        tray.watcher_present = true;
        announce(tray);
      },
      [](GDBusConnection*, const gchar*, gpointer data) { static_cast<TrayState*>(data)->watcher_present = false; },
      raw, nullptr);
}

}  // namespace

TrayState::~TrayState() {
  g_cancellable_cancel(cancellable);
  if (watch_id) g_bus_unwatch_name(watch_id);
  if (name_id) g_bus_unown_name(name_id);
  if (object_id) g_dbus_connection_unregister_object(bus, object_id);
  if (menu_server) g_object_unref(menu_server);
  if (menu) {
    menu->state()->on_event = nullptr;
    menu->state()->shown = false;
  }
  if (bus) g_object_unref(bus);
  g_object_unref(cancellable);
}

Result<TrayIcon> TrayIcon::create(const AppHandle& app, TrayIconSpec spec) {
  if (!AppHandle::on_main_thread()) fatal("tray icons are created on the main thread");
  if (spec.id.empty()) return make_error("a tray icon needs an id");
  if (find(app, spec.id)) return make_error("a tray icon with id \"" + spec.id + "\" exists");
  if (spec.menu && spec.menu->state()->shown) {
    return make_error("tray icon \"" + spec.id + "\": its menu is shown elsewhere");
  }
  if (spec.icon && spec.icon->rgba.size() != std::size_t(spec.icon->width) * spec.icon->height * 4) {
    return make_error("tray icon \"" + spec.id + "\": the image's pixels do not match its size");
  }

  static int next_serial = 0;
  auto tray = std::make_shared<TrayState>();
  tray->core = app.core().shared_from_this();
  tray->id = std::move(spec.id);
  tray->icon = std::move(spec.icon);
  tray->icon_is_template = spec.icon_is_template;
  tray->icon_name = spec.icon_name.value_or("");
  update_pixels(*tray);
  watch_theme();
  tray->tooltip = spec.tooltip.value_or("");
  tray->title = spec.title.value_or("");
  tray->menu = std::move(spec.menu);
  tray->menu_on_left_click = spec.menu_on_left_click;
  tray->on_menu_event = std::move(spec.on_menu_event);
  tray->on_tray_event = std::move(spec.on_tray_event);
  tray->serial = ++next_serial;
  tray->bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(tray->serial);
  const std::string suffix = tray->serial == 1 ? "" : "/" + std::to_string(tray->serial);
  tray->item_path = "/StatusNotifierItem" + suffix;
  tray->menu_path = "/MenuBar" + suffix;

  if (tray->menu) {
    auto& menu = *tray->menu->state();
    menu.shown = true;
    std::weak_ptr<TrayState> weak = tray;
    menu.on_event = [weak](const MenuEvent& event) {
      auto tray = weak.lock();
      if (!tray || !tray->on_menu_event) return;
      // dbusmenu has answered the host's Event call by now.
      flush_answers(*tray);
      auto core = tray->core.lock();
      if (core) tray->on_menu_event(AppHandle(core), event);
    };
  }

  trays().push_back(tray);
  g_bus_get(G_BUS_TYPE_SESSION, tray->cancellable, on_bus, new std::weak_ptr<TrayState>(tray));
  return TrayIcon(tray);
}

std::optional<TrayIcon> TrayIcon::find(const AppHandle& app, std::string_view id) {
  if (!AppHandle::on_main_thread()) fatal("tray icons are looked up on the main thread");
  for (auto& tray : trays()) {
    if (tray->id == id && tray->core.lock().get() == &app.core()) return TrayIcon(tray);
  }
  return std::nullopt;
}

const std::string& TrayIcon::id() const { return state_->id; }

AppHandle TrayIcon::app() const {
  auto core = state_->core.lock();
  if (!core) fatal("the application of this tray icon has ended");
  return AppHandle(std::move(core));
}

// --- Changes after creation ---------------------------------------------------

namespace {

void emit(TrayState& tray, const char* signal, GVariant* params = nullptr) {
  if (!tray.bus || !tray.object_id) {
    if (params) g_variant_unref(g_variant_ref_sink(params));
    return;
  }
  g_dbus_connection_emit_signal(tray.bus, nullptr, tray.item_path.c_str(), ITEM_INTERFACE, signal, params, nullptr);
}

// A template follows the theme: when the theme changes, so does its ink.
void on_theme_changed() {
  for (auto& tray : trays()) {
    if (!tray->icon_is_template) continue;
    update_pixels(*tray);
    emit(*tray, "NewIcon");
  }
}

// For hosts that follow properties rather than the New* signals.
void properties_changed(TrayState& tray, std::initializer_list<const char*> names) {
  if (!tray.bus || !tray.object_id) return;
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  for (const char* name : names) {
    GError* error = nullptr;
    if (GVariant* value = get_property(nullptr, nullptr, nullptr, nullptr, name, &error, &tray)) {
      g_variant_builder_add(&changed, "{sv}", name, value);
    } else if (error) {
      g_error_free(error);
    }
  }
  g_dbus_connection_emit_signal(tray.bus, nullptr, tray.item_path.c_str(), "org.freedesktop.DBus.Properties",
                                "PropertiesChanged", g_variant_new("(sa{sv}as)", ITEM_INTERFACE, &changed, nullptr),
                                nullptr);
}

void watch_theme() { toolkit::watch_theme(on_theme_changed); }

void take_down(TrayState& tray) {
  g_cancellable_cancel(tray.cancellable);
  if (tray.watch_id) g_bus_unwatch_name(tray.watch_id);
  if (tray.name_id) g_bus_unown_name(tray.name_id);
  if (tray.object_id) g_dbus_connection_unregister_object(tray.bus, tray.object_id);
  tray.watch_id = tray.name_id = tray.object_id = 0;
  if (tray.menu_server) g_object_unref(tray.menu_server);
  tray.menu_server = nullptr;
  if (tray.menu) {
    tray.menu->state()->on_event = nullptr;
    tray.menu->state()->shown = false;
  }
  tray.menu.reset();
}

}  // namespace

std::optional<Image> TrayIcon::icon() const { return state_->icon; }

bool TrayIcon::icon_is_template() const { return state_->icon_is_template; }

std::optional<std::string> TrayIcon::tooltip() const {
  return state_->tooltip.empty() ? std::nullopt : std::optional<std::string>(state_->tooltip);
}

std::optional<std::string> TrayIcon::title() const {
  return state_->title.empty() ? std::nullopt : std::optional<std::string>(state_->title);
}

bool TrayIcon::visible() const { return state_->visible; }

bool TrayIcon::menu_on_left_click() const { return state_->menu_on_left_click; }

Result<void> TrayIcon::set_icon(std::optional<Image> icon) {
  if (!AppHandle::on_main_thread()) fatal("tray icons are changed on the main thread");
  if (icon && icon->rgba.size() != std::size_t(icon->width) * icon->height * 4) {
    return make_error("tray icon \"" + state_->id + "\": the image's pixels do not match its size");
  }
  state_->icon = std::move(icon);
  update_pixels(*state_);
  emit(*state_, "NewIcon");
  return {};
}

void TrayIcon::set_icon_is_template(bool is_template) {
  if (state_->icon_is_template == is_template) return;
  state_->icon_is_template = is_template;
  update_pixels(*state_);
  emit(*state_, "NewIcon");
}

void TrayIcon::set_tooltip(const std::optional<std::string>& tooltip) {
  state_->tooltip = tooltip.value_or("");
  emit(*state_, "NewToolTip");
}

void TrayIcon::set_title(const std::optional<std::string>& title) {
  state_->title = title.value_or("");
  emit(*state_, "NewTitle");
}

Result<void> TrayIcon::set_menu(std::optional<Menu> menu) {
  if (!AppHandle::on_main_thread()) fatal("tray icons are changed on the main thread");
  auto& tray = *state_;
  if (menu && tray.menu && menu->state() == tray.menu->state()) return {};
  if (menu && menu->state()->shown) return make_error("tray icon \"" + tray.id + "\": that menu is shown elsewhere");
  if (tray.menu) {
    tray.menu->state()->on_event = nullptr;
    tray.menu->state()->shown = false;
  }
  tray.menu = std::move(menu);
  if (tray.menu) {
    auto& state = *tray.menu->state();
    state.shown = true;
    std::weak_ptr<TrayState> weak = state_;
    state.on_event = [weak](const MenuEvent& event) {
      auto tray = weak.lock();
      if (!tray || !tray->on_menu_event) return;
      flush_answers(*tray);
      if (auto core = tray->core.lock()) tray->on_menu_event(AppHandle(core), event);
    };
  }
  if (tray.bus && tray.object_id) {
    if (tray.menu && !tray.menu_server) tray.menu_server = dbusmenu_server_new(tray.menu_path.c_str());
    if (tray.menu_server) {
      // An empty root stands in for no menu, so the host's view empties.
      DbusmenuMenuitem* empty = tray.menu ? nullptr : dbusmenu_menuitem_new();
      dbusmenu_server_set_root(tray.menu_server, tray.menu ? dbusmenu_root(tray.menu->state()) : empty);
      if (empty) g_object_unref(empty);
    }
  }
  properties_changed(tray, {"Menu", "ItemIsMenu"});
  return {};
}

std::optional<Menu> TrayIcon::menu() const { return state_->menu; }

void TrayIcon::set_visible(bool visible) {
  if (state_->visible == visible) return;
  state_->visible = visible;
  emit(*state_, "NewStatus", g_variant_new("(s)", visible ? "Active" : "Passive"));
}

void TrayIcon::set_menu_on_left_click(bool on_left) {
  state_->menu_on_left_click = on_left;
  properties_changed(*state_, {"ItemIsMenu"});
}

bool TrayIcon::remove(const AppHandle& app, std::string_view id) {
  if (!AppHandle::on_main_thread()) fatal("tray icons are removed on the main thread");
  auto& all = trays();
  for (auto it = all.begin(); it != all.end(); ++it) {
    if ((*it)->id == id && (*it)->core.lock().get() == &app.core()) {
      auto tray = *it;
      all.erase(it);
      take_down(*tray);
      return true;
    }
  }
  return false;
}

}  // namespace shell

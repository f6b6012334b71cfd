// Page operations on tray icons. An icon a page puts up is the page's: it
// comes down when the page closes it or its document goes away, and only
// that page may take it down by its id. A page may also take a handle to an
// icon that exists already (the client's own) and change what it shows,
// but the icon stays the client's: closing the handle, or the document
// going, puts back every property the page changed through it, and the
// page cannot remove it.
#include <algorithm>
#include <map>

#include "shell/app.h"
#include "shell/bridge_menus.h"
#include "shell/image_resource.h"
#include "shell/tray.h"

namespace shell::bridge {
namespace {

// What pages changed on an icon that none of them put up, shared by every
// page handle to that icon. Each property keeps the icon's own value from
// before the first change a page made, and the handle that changed it
// last; when that handle goes, the icon's own value comes back. So nothing
// a page set outlives its document, and once no page's change is left on
// the icon, it shows what its owner gave it. (Two handles that change the
// same property: the later one's going puts back the icon's own value, not
// the earlier one's.)
struct Borrowed {
  template <class T>
  struct Slot {
    T original{};
    const void* writer = nullptr;
  };
  Slot<std::optional<Image>> icon;
  Slot<bool> icon_is_template;
  Slot<std::optional<std::string>> tooltip, title;
  Slot<bool> visible, menu_on_left_click;
  Slot<std::optional<Menu>> menu;

  static std::shared_ptr<Borrowed> of(const TrayIcon& icon) {
    // Keyed by the icon's state, which a live entry's handles keep alive.
    static std::map<const TrayState*, std::weak_ptr<Borrowed>> all;  // main thread only
    std::erase_if(all, [](const auto& entry) { return entry.second.expired(); });
    auto& weak = all[icon.state().get()];
    auto shared = weak.lock();
    if (!shared) weak = shared = std::make_shared<Borrowed>();
    return shared;
  }
};

struct TrayResource final : Resource {
  static constexpr std::string_view KIND = "tray icon";
  std::string_view kind() const override { return KIND; }

  TrayResource(AppCore& core, TrayIcon icon, bool made_here)
      : core(core.shared_from_this()),
        icon(std::move(icon)),
        made_here(made_here),
        borrowed(made_here ? nullptr : Borrowed::of(this->icon)) {}
  ~TrayResource() override {
    auto app = core.lock();
    if (!app) return;
    if (made_here) {
      // Only the icon this page put up: the page may have removed it by its
      // id already, and something else may carry that id now.
      auto current = TrayIcon::find(AppHandle(app), icon.id());
      if (current && current->state() == icon.state()) TrayIcon::remove(AppHandle(app), icon.id());
      return;
    }
    restore(&Borrowed::icon, [this](auto v) { (void)icon.set_icon(std::move(v)); });
    restore(&Borrowed::icon_is_template, [this](bool v) { icon.set_icon_is_template(v); });
    restore(&Borrowed::tooltip, [this](const auto& v) { icon.set_tooltip(v); });
    restore(&Borrowed::title, [this](const auto& v) { icon.set_title(v); });
    restore(&Borrowed::visible, [this](bool v) { icon.set_visible(v); });
    restore(&Borrowed::menu_on_left_click, [this](bool v) { icon.set_menu_on_left_click(v); });
    // The page's menu (menu_root) goes after the icon has its own back.
    restore(&Borrowed::menu, [this](auto v) { (void)icon.set_menu(std::move(v)); });
  }

  // Called before this handle changes a property of an icon it did not put
  // up: the icon's own value is kept unless a page's change is on it already.
  template <class T, class Get>
  void changing(Borrowed::Slot<T> Borrowed::*slot, Get current) {
    if (!borrowed) return;
    auto& s = (*borrowed).*slot;
    if (!s.writer) s.original = current();
    s.writer = this;
  }

  template <class T, class Set>
  void restore(Borrowed::Slot<T> Borrowed::*slot, Set set) {
    auto& s = (*borrowed).*slot;
    if (s.writer != this) return;
    s.writer = nullptr;
    set(std::exchange(s.original, T{}));
  }

  std::weak_ptr<AppCore> core;
  TrayIcon icon;
  bool made_here;
  std::shared_ptr<Borrowed> borrowed;       // for an icon the page did not put up
  std::shared_ptr<PageMenuNode> menu_root;  // the page's menu it shows, kept with it
  std::uint64_t icon_pixels = 0;            // of the icon the page gave it
  // Of the text the page gave it, which the icon keeps.
  std::uint64_t id_bytes = 0, tooltip_bytes = 0, title_bytes = 0;

  Usage usage() const override {
    return {.pixels = icon_pixels, .trays = made_here ? 1u : 0u, .bytes = id_bytes + tooltip_bytes + title_bytes};
  }
};

std::uint64_t pixels_of(const std::optional<Image>& image) {
  return image ? std::uint64_t(image->width) * image->height : 0;
}

std::string_view button_name(MouseButton b) {
  switch (b) {
    case MouseButton::Left:
      return "Left";
    case MouseButton::Right:
      return "Right";
    case MouseButton::Middle:
      return "Middle";
  }
  return "";
}

std::string_view event_name(TrayEventKind k) {
  switch (k) {
    case TrayEventKind::Click:
      return "Click";
    case TrayEventKind::DoubleClick:
      return "DoubleClick";
    case TrayEventKind::Enter:
      return "Enter";
    case TrayEventKind::Move:
      return "Move";
    case TrayEventKind::Leave:
      return "Leave";
  }
  return "";
}

Json tray_event_json(const TrayEvent& e) {
  Json j{{"type", event_name(e.kind)}, {"id", e.id}, {"position", {{"x", e.x}, {"y", e.y}}}};
  if (e.kind == TrayEventKind::Click || e.kind == TrayEventKind::DoubleClick) j["button"] = button_name(e.button);
  if (e.kind == TrayEventKind::Click) j["buttonState"] = e.button_state == MouseButtonState::Up ? "Up" : "Down";
  return j;
}

// The page's menu (a top-level menu node) for `arg`, or none; an answered
// error when the argument names something else.
std::optional<std::shared_ptr<PageMenuNode>> menu_arg(Host& h, Call& call, const char* arg) {
  if (!call.args.contains(arg)) return std::shared_ptr<PageMenuNode>();
  auto node = h.get<PageMenuNode>(call, arg);
  if (!node) return std::nullopt;
  if (!node->is_menu()) {
    call.reply.fail(in_quotes(call.op.name) + ": " + arg + " is not a menu");
    return std::nullopt;
  }
  return node;
}

std::optional<std::optional<Image>> image_arg(Host& h, Call& call, const char* arg) {
  if (!call.args.contains(arg)) return std::optional<Image>();
  auto image = h.get<ImageResource>(call, arg);
  if (!image) return std::nullopt;
  return std::optional<Image>(image->image);
}

Result<void> give_menu(Host& h, TrayResource& tray, const std::shared_ptr<PageMenuNode>& root) {
  tray.changing(&Borrowed::menu, [&] { return tray.icon.menu(); });
  std::optional<Menu> menu;
  if (root) menu = tray_menu_for(h, root);
  if (auto r = tray.icon.set_menu(std::move(menu)); !r) return r;
  tray.menu_root = root;
  return {};
}

std::optional<std::string> optional_text(const Json& o, const char* name) {
  return o.contains(name) && o[name].is_string() ? std::optional<std::string>(o[name].get<std::string>())
                                                 : std::nullopt;
}

std::uint64_t text_size(const Json& o, const char* name) {
  return o.contains(name) && o[name].is_string() ? o[name].get_ref<const std::string&>().size() : 0;
}

}  // namespace

void add_tray_operations(Host& host, Handlers& h) {
  h["tray.new"] = [&host](Call call) {
    const Json o = call.args.value("options", Json::object());
    static const std::pair<const char*, bool (Json::*)() const noexcept> ALLOWED[] = {
        {"id", &Json::is_string},
        {"icon", &Json::is_number_unsigned},
        {"menu", &Json::is_number_unsigned},
        {"tooltip", &Json::is_string},
        {"title", &Json::is_string},
        {"iconAsTemplate", &Json::is_boolean},
        {"menuOnLeftClick", &Json::is_boolean},
        {"showMenuOnLeftClick", &Json::is_boolean},
        {"tempDirPath", &Json::is_string},
    };
    for (auto it = o.begin(); it != o.end(); ++it) {
      const auto* a =
          std::find_if(std::begin(ALLOWED), std::end(ALLOWED), [&](auto& x) { return it.key() == x.first; });
      if (a == std::end(ALLOWED)) return call.reply.fail("\"tray.new\": unexpected option " + in_quotes(it.key()));
      if (!((*it).*(a->second))())
        return call.reply.fail("\"tray.new\": option " + in_quotes(it.key()) + " has the wrong type");
    }
    if (o.contains("tempDirPath")) {
      return call.reply.fail("\"tray.new\": tempDirPath is not supported on this platform");
    }
    const std::uint64_t text = text_size(o, "id") + text_size(o, "tooltip") + text_size(o, "title");
    if (host.refuse_over_limits(call, {.trays = 1, .resources = 1, .bytes = text})) return;
    static std::uint64_t next = 1;
    TrayIconSpec spec;
    spec.id = o.value("id", "page-tray-" + std::to_string(next++));
    if (o.contains("icon")) {
      auto image = std::dynamic_pointer_cast<ImageResource>(host.find(call.caller, o["icon"].get<std::uint64_t>()));
      if (!image) return call.reply.fail("\"tray.new\": icon is not an image of this page");
      spec.icon = image->image;
    }
    std::shared_ptr<PageMenuNode> root;
    if (o.contains("menu")) {
      root = std::dynamic_pointer_cast<PageMenuNode>(host.find(call.caller, o["menu"].get<std::uint64_t>()));
      if (!root || !root->is_menu()) {
        return call.reply.fail("\"tray.new\": menu is not a menu of this page");
      }
      spec.menu = tray_menu_for(host, root);
    }
    spec.icon_is_template = o.value("iconAsTemplate", false);
    spec.tooltip = optional_text(o, "tooltip");
    spec.title = optional_text(o, "title");
    spec.menu_on_left_click = o.value("menuOnLeftClick", o.value("showMenuOnLeftClick", true));
    // Events reach the page that made the icon, under the icon's resource id.
    auto owner = std::make_shared<std::pair<Document, std::uint64_t>>(document_of(call.caller), 0);
    AppCore* core = &host.core;
    spec.on_tray_event = [core, owner](const TrayIcon&, const TrayEvent& event) {
      if (owner->second)
        Host::of(*core).deliver(owner->first,
                                Json{{"kind", "tray"}, {"rid", owner->second}, {"event", tray_event_json(event)}});
    };
    const std::uint64_t icon_pixels = pixels_of(spec.icon);
    if (host.refuse_over_limits(call, {.pixels = icon_pixels, .trays = 1, .resources = 1, .bytes = text})) return;
    auto icon = TrayIcon::create(AppHandle(host.core.shared_from_this()), std::move(spec));
    if (!icon) return call.reply.fail("\"tray.new\": " + icon.error().message);
    auto resource = std::make_shared<TrayResource>(host.core, *icon, true);
    resource->menu_root = root;
    resource->icon_pixels = icon_pixels;
    resource->id_bytes = icon->id().size();
    resource->tooltip_bytes = text_size(o, "tooltip");
    resource->title_bytes = text_size(o, "title");
    const std::string id = icon->id();
    owner->second = host.add(call.caller, std::move(resource));
    call.reply.ok(Json{{"rid", owner->second}, {"id", id}});
  };
  h["tray.get_by_id"] = [&host](Call call) {
    auto icon = TrayIcon::find(AppHandle(host.core.shared_from_this()), call.args["id"].get<std::string>());
    if (!icon) return call.reply.ok(nullptr);
    if (host.refuse_over_limits(call, {.resources = 1})) return;
    call.reply.ok(host.add(call.caller, std::make_shared<TrayResource>(host.core, *icon, false)));
  };
  h["tray.remove_by_id"] = [&host](Call call) {
    const AppHandle app(host.core.shared_from_this());
    const std::string id = call.args["id"];
    auto icon = TrayIcon::find(app, id);
    if (!icon) return call.reply.fail("\"tray.remove_by_id\": no tray icon with that id");
    // Only an icon this document put up is its to take down.
    const auto resources = host.resources_of(document_of(call.caller));
    const bool own = std::any_of(resources.begin(), resources.end(), [&](const auto& r) {
      auto tray = std::dynamic_pointer_cast<TrayResource>(r);
      return tray && tray->made_here && tray->icon.state() == icon->state();
    });
    if (!own) return call.reply.fail("\"tray.remove_by_id\": the tray icon " + in_quotes(id) + " is not this page's");
    TrayIcon::remove(app, id);
    call.reply.ok();
  };
  // Both forms set the pixels the same way; the second also says whether
  // they are a template, which the tray then draws in the theme's colour.
  const auto set_icon = [&host](Call& call) -> std::shared_ptr<TrayResource> {
    auto tray = host.get<TrayResource>(call);
    if (!tray) return nullptr;
    auto image = image_arg(host, call, "icon");
    if (!image) return nullptr;
    const std::uint64_t pixels = pixels_of(*image);
    if (host.refuse_over_limits(call, {.pixels = pixels}, tray->icon_pixels)) return nullptr;
    tray->changing(&Borrowed::icon, [&] { return tray->icon.icon(); });
    if (auto r = tray->icon.set_icon(std::move(*image)); !r) {
      call.reply.fail("\"" + std::string(call.op.name) + "\": " + r.error().message);
      return nullptr;
    }
    tray->icon_pixels = pixels;
    return tray;
  };
  h["tray.set_icon"] = [set_icon](Call call) {
    if (set_icon(call)) call.reply.ok();
  };
  h["tray.set_icon_with_as_template"] = [set_icon](Call call) {
    auto tray = set_icon(call);
    if (!tray) return;
    tray->changing(&Borrowed::icon_is_template, [&] { return tray->icon.icon_is_template(); });
    tray->icon.set_icon_is_template(call.args["as_template"]);
    call.reply.ok();
  };
  h["tray.set_menu"] = [&host](Call call) {
    auto tray = host.get<TrayResource>(call);
    if (!tray) return;
    auto root = menu_arg(host, call, "menu");
    if (!root) return;
    if (auto r = give_menu(host, *tray, *root); !r) return call.reply.fail("\"tray.set_menu\": " + r.error().message);
    call.reply.ok();
  };
  h["tray.set_tooltip"] = [&host](Call call) {
    if (auto tray = host.get<TrayResource>(call)) {
      const std::uint64_t bytes = text_size(call.args, "tooltip");
      if (host.refuse_over_limits(call, {.bytes = bytes}, {.bytes = tray->tooltip_bytes})) return;
      tray->changing(&Borrowed::tooltip, [&] { return tray->icon.tooltip(); });
      tray->icon.set_tooltip(optional_text(call.args, "tooltip"));
      tray->tooltip_bytes = bytes;
      call.reply.ok();
    }
  };
  h["tray.set_title"] = [&host](Call call) {
    if (auto tray = host.get<TrayResource>(call)) {
      const std::uint64_t bytes = text_size(call.args, "title");
      if (host.refuse_over_limits(call, {.bytes = bytes}, {.bytes = tray->title_bytes})) return;
      tray->changing(&Borrowed::title, [&] { return tray->icon.title(); });
      tray->icon.set_title(optional_text(call.args, "title"));
      tray->title_bytes = bytes;
      call.reply.ok();
    }
  };
  h["tray.set_visible"] = [&host](Call call) {
    if (auto tray = host.get<TrayResource>(call)) {
      tray->changing(&Borrowed::visible, [&] { return tray->icon.visible(); });
      tray->icon.set_visible(call.args["visible"]);
      call.reply.ok();
    }
  };
  h["tray.set_show_menu_on_left_click"] = [&host](Call call) {
    if (auto tray = host.get<TrayResource>(call)) {
      tray->changing(&Borrowed::menu_on_left_click, [&] { return tray->icon.menu_on_left_click(); });
      tray->icon.set_menu_on_left_click(call.args["on_left"]);
      call.reply.ok();
    }
  };
  // A template image is the macOS menu bar's; the icon's temporary directory
  // is where other tray backends write icon files. This one sends pixels
  // over the bus and writes no file, so neither has a meaning here.
  h["tray.set_icon_as_template"] = [&host](Call call) {
    if (host.get<TrayResource>(call))
      call.reply.fail("\"tray.set_icon_as_template\" is not supported on this platform");
  };
  h["tray.set_temp_dir_path"] = [&host](Call call) {
    if (host.get<TrayResource>(call)) call.reply.fail("\"tray.set_temp_dir_path\" is not supported on this platform");
  };
}

}  // namespace shell::bridge

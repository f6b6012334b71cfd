// Page operations on menus. A page's menu is a tree of PageMenuNode resources;
// it is shown as a window's menu bar, as a context menu, or as a tray icon's
// menu, and each of those showings is rebuilt from the tree (on the next
// turn of the loop, never inside a click) whenever the page changes it.
// A chosen item reaches the page that made it; the standard items (copy,
// minimise, quit...) do their usual job instead, for the user who chose
// them.
#include "shell/bridge_menus.h"

#include <algorithm>

#include "shell/app_menu.h"
#include "shell/image_resource.h"
#include "shell/menu_places.h"
#include "shell/menu_state.h"
#include "shell/standard_items.h"

namespace shell::bridge {
namespace {

using Kind = MenuNode::Kind;

// Page menus hold only the page's own nodes.
const PageMenuNode& page_node(const MenuNode& node) { return static_cast<const PageMenuNode&>(node); }

// These names are also what pages send and receive: describe writes them and kind_from matches
// against them, so changing one changes the page API. Note that Standard goes by "predefined".
std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::Menu:
      return "menu";
    case Kind::Submenu:
      return "submenu";
    case Kind::Item:
      return "item";
    case Kind::Check:
      return "check";
    case Kind::Icon:
      return "icon";
    case Kind::Standard:
      return "predefined";
  }
  return "";
}

// Builds the phrase used in error messages, choosing the article by first letter: "item" gives "an
// item", "menu" gives "a menu". It reads the first character unconditionally, so a new Kind needs
// a non-empty name in kind_name.
std::string a_kind(Kind kind) {
  const std::string name(kind_name(kind));
  return (std::string_view("aeiou").find(name.front()) != std::string_view::npos ? "an " : "a ") + name;
}

// What choosing an item of a page's menu does.
MenuChoice page_choice(AppCore& core) {
  // The handler holds the core weakly, so a menu that keeps it does not keep the application
  // alive; once the core is gone, a choice does nothing.
  return [weak = std::weak_ptr<AppCore>(core.shared_from_this())](
             const std::shared_ptr<MenuNode>& node, const std::string& window, std::optional<bool> now_checked) {
    auto core = weak.lock();
    if (!core) return;
    const PageMenuNode& page = page_node(*node);
    // The state reported with the choice wins; without one the node is simply flipped, so a
    // checked item becomes unchecked. This happens before the event goes out, so a page that asks
    // in response reads the new state.
    if (node->type == Kind::Check) node->checked = now_checked.value_or(!node->checked);
    if (node->type == Kind::Standard) {
      // A tray icon's menu is no window's: its items act on the page's.
      perform_standard_item(*core, node->role, window.empty() ? page.owner.window : window);
    } else {
      Host& h = Host::of(*core);
      // When the host has no rid for the node under its owner, there is nothing the page could
      // recognise, so no event is sent.
      if (const auto rid = h.rid_of(page.owner, &page)) {
        h.deliver(page.owner, Json{{"kind", "menu"}, {"rid", rid}, {"id", node->id}});
      }
    }
    // Redraws after any kind of choice, because a check flipped in one showing must also change in
    // the others built from the same tree.
    redraw_menus_soon();
  };
}

// --- Operations ----------------------------------------------------------------------

Json describe(Host& h, const MenuNode& node) {
  // The rid is looked up under the node's own document, not under a caller, so this needs nothing
  // but the node.
  const PageMenuNode& page = page_node(node);
  return Json{{"rid", h.rid_of(page.owner, &page)}, {"kind", kind_name(node.type)}, {"id", node.id}};
}

// The options a page may give each kind of node, checked by name and type.
std::string check_options(Kind kind, const Json& o) {
  // Each row pairs an option name with the Json type test it must pass and the kinds that may
  // carry it. The function returns an empty string when all is well, otherwise a message to which
  // menu.new adds its own prefix.
  struct Allowed {
    const char* name;
    bool (Json::*is)() const noexcept;
    std::vector<Kind> kinds;
  };
  // make_node reads these options without testing their types again, so an option added there
  // needs a row here. The numbers accepted for "icon" and the entries of "items" are resource ids;
  // whether they name something suitable is checked later, by make_node and nodes_for.
  static const Allowed ALLOWED[] = {
      {"id", &Json::is_string, {Kind::Menu, Kind::Submenu, Kind::Item, Kind::Check, Kind::Icon, Kind::Standard}},
      {"text", &Json::is_string, {Kind::Submenu, Kind::Item, Kind::Check, Kind::Icon, Kind::Standard}},
      {"enabled", &Json::is_boolean, {Kind::Submenu, Kind::Item, Kind::Check, Kind::Icon}},
      {"checked", &Json::is_boolean, {Kind::Check}},
      {"accelerator", &Json::is_string, {Kind::Item, Kind::Check, Kind::Icon}},
      {"items", &Json::is_array, {Kind::Menu, Kind::Submenu}},
      {"icon", &Json::is_number_unsigned, {Kind::Submenu, Kind::Icon}},
      {"item", &Json::is_string, {Kind::Standard}},
  };
  for (auto it = o.begin(); it != o.end(); ++it) {
    const Allowed* a = nullptr;
    for (const auto& x : ALLOWED) {
      if (it.key() == x.name) a = &x;
    }
    // An unknown name and a known name on the wrong kind get the same answer: "checked" on an item
    // is reported as an unexpected option for an item.
    if (!a || std::find(a->kinds.begin(), a->kinds.end(), kind) == a->kinds.end()) {
      return "unexpected option " + in_quotes(it.key()) + " for " + a_kind(kind);
    }
    // A null does not count as an absent option: a null "text" fails is_string and is refused.
    if (!((*it).*(a->is))()) return "option " + in_quotes(it.key()) + " has the wrong type";
  }
  return {};
}

// The text a node made from these options keeps (options already checked).
std::uint64_t text_bytes(const Json& o) {
  std::uint64_t bytes = 0;
  for (const char* name : {"id", "text"}) {
    if (auto it = o.find(name); it != o.end()) bytes += it->get_ref<const std::string&>().size();
  }
  return bytes;
}

// The inverse of kind_name. The list is written out by hand, so a new Kind must be added here
// before pages can create it.
std::optional<Kind> kind_from(std::string_view name) {
  for (Kind k : {Kind::Menu, Kind::Submenu, Kind::Item, Kind::Check, Kind::Icon, Kind::Standard}) {
    if (kind_name(k) == name) return k;
  }
  return std::nullopt;
}

// The caller's nodes named by an array of resource ids, fit to go into `parent`.
std::optional<std::vector<std::shared_ptr<MenuNode>>> nodes_for(Host& h, Call& call, const Json& rids,
                                                                const MenuNode& parent) {
  // Keeps the order of the ids. Nothing is attached to the parent in here, so one bad entry
  // refuses the whole list and leaves the menu as it was. An empty optional means the call has
  // been answered already.
  std::vector<std::shared_ptr<MenuNode>> out;
  for (const auto& v : rids) {
    // A value that is not an unsigned number, an id the caller does not hold and a resource of
    // another type all end as null, and so share one error.
    auto node = v.is_number_unsigned()
                    ? std::dynamic_pointer_cast<PageMenuNode>(h.find(call.caller, v.get<std::uint64_t>()))
                    : nullptr;
    if (!node) {
      call.reply.fail(in_quotes(call.op.name) + ": every item must be a menu item of this page");
      return std::nullopt;
    }
    if (auto r = check_can_hold(parent, *node); !r) {
      call.reply.fail(in_quotes(call.op.name) + ": " + r.error().message);
      return std::nullopt;
    }
    out.push_back(std::move(node));
  }
  return out;
}

// Whether any menu of the caller's page, or `extra`, would show too much.
bool shows_too_much(Host& h, const Caller& caller, const MenuNode* extra = nullptr) {
  // Goes through every menu node of the document, not just the one being changed, because a change
  // to a submenu also enlarges each menu that contains it. `extra` is for a node the host does not
  // hold yet, which the loop would miss.
  ShownEntries shown;
  if (extra && shown.too_many(*extra)) return true;
  for (const auto& r : h.resources_of(document_of(caller))) {
    if (auto* node = dynamic_cast<const PageMenuNode*>(r.get()); node && shown.too_many(*node)) return true;
  }
  return false;
}

std::string too_much(const Call& call) {
  return in_quotes(call.op.name) + ": a menu may show at most " + std::to_string(MAX_SHOWN_ENTRIES) + " entries";
}

// Fetches the call's own rid as something that can hold items. Null means the error has been
// answered, so callers just return.
std::shared_ptr<PageMenuNode> container(Host& h, Call& call) {
  auto node = h.get<PageMenuNode>(call);
  if (node && !node->is_menu()) {
    call.reply.fail(in_quotes(call.op.name) + ": rid is not a menu or submenu");
    return nullptr;
  }
  return node;
}

// A node of one of `kinds`, or an answered error.
std::shared_ptr<PageMenuNode> node_of(Host& h, Call& call, const std::vector<Kind>& kinds) {
  // As with container, null means the call is answered. The error names the kind found, as in "a
  // menu has no such property".
  auto node = h.get<PageMenuNode>(call);
  if (node && std::find(kinds.begin(), kinds.end(), node->type) == kinds.end()) {
    call.reply.fail(in_quotes(call.op.name) + ": " + a_kind(node->type) + " has no such property");
    return nullptr;
  }
  return node;
}

// An empty result has two meanings: the argument was left out, or its lookup failed and the call
// was answered. The caller has to ask call.reply.answered() to tell them apart.
std::optional<Image> icon_arg(Host& h, Call& call, const char* name) {
  if (!call.args.contains(name)) return std::nullopt;
  auto image = h.get<ImageResource>(call, name);
  return image ? std::optional<Image>(image->image) : std::nullopt;
}

// Builds a node but does not register it or attach children; menu.new does both after checking
// limits. The options must have passed check_options for the same kind. Errors come back without
// the operation's name, since there is no Call here to answer.
Result<std::shared_ptr<PageMenuNode>> make_node(Host& h, const Caller& caller, Kind kind, const Json& o) {
  static std::uint64_t next_id = 1;
  auto node = std::make_shared<PageMenuNode>();
  node->type = kind;
  node->owner = document_of(caller);
  // The default is computed even when the page supplies an id, so the counter moves on for each
  // node: if the second of three nodes brings its own id, the others become menu-item-1 and
  // menu-item-3. The counter is shared by all pages.
  node->id = o.value("id", "menu-item-" + std::to_string(next_id++));
  node->text = o.value("text", std::string());
  node->enabled = o.value("enabled", true);
  node->checked = o.value("checked", false);
  if (kind == Kind::Standard) {
    const std::string name = o.value("item", std::string());
    const StandardItem* item = find_standard_item(name);
    if (!item) return make_error("unknown standard item " + in_quotes(name));
    if (item->mac_only)
      return make_error("the standard item " + in_quotes(name) + " is not supported on this platform");
    node->role = item->role;
  }
  if (o.contains("accelerator")) {
    const std::string text = o["accelerator"];
    node->accelerator = parse_accelerator(text);
    if (!node->accelerator) return make_error("invalid accelerator " + in_quotes(text));
  }
  if (o.contains("icon")) {
    auto image = std::dynamic_pointer_cast<ImageResource>(h.find(caller, o["icon"].get<std::uint64_t>()));
    if (!image) return make_error("icon is not an image of this page");
    node->icon = image->image;
  }
  (void)h;
  return node;
}

}  // namespace

// A node may still be on display when it goes, so its going asks for a redraw. This also runs for
// nodes that were never registered, such as one dropped by a failed menu.new.
PageMenuNode::~PageMenuNode() { redraw_menus_soon(); }

// Uses the same choice handler as menu bars and popups, so an item reports to its page in the same
// way wherever it is shown.
Menu tray_menu_for(Host& h, const std::shared_ptr<PageMenuNode>& root) {
  return menu_of_tree(h.core, root, page_choice(h.core));
}

void add_menu_operations(Host& host, Handlers& h) {
  h["menu.new"] = [&host](Call call) {
    const auto kind = kind_from(call.args["kind"].get<std::string>());
    if (!kind) return call.reply.fail("\"menu.new\": unknown kind " + in_quotes(call.args["kind"].get<std::string>()));
    const Json o = call.args.value("options", Json::object());
    if (auto problem = check_options(*kind, o); !problem.empty()) return call.reply.fail("\"menu.new\": " + problem);
    // The page's share first: a text past it is refused before it is copied.
    const bool is_menu = *kind == Kind::Menu || *kind == Kind::Submenu;
    if (host.refuse_over_limits(
            call, {.menus = is_menu ? 1u : 0u, .items = is_menu ? 0u : 1u, .resources = 1, .bytes = text_bytes(o)})) {
      return;
    }
    auto node = make_node(host, call.caller, *kind, o);
    if (!node) return call.reply.fail("\"menu.new\": " + node.error().message);
    Usage more = (*node)->usage();
    more.resources = 1;
    if (host.refuse_over_limits(call, more)) return;
    if (o.contains("items")) {
      auto children = nodes_for(host, call, o["items"], **node);
      if (!children) return;
      (*node)->children = std::move(*children);
      if (shows_too_much(host, call.caller, node->get())) return call.reply.fail(too_much(call));
    }
    const std::string id = (*node)->id;
    call.reply.ok(Json{{"rid", host.add(call.caller, std::move(*node))}, {"id", id}});
  };
  auto put = [&host](Call call, const std::function<std::size_t(const MenuNode&)>& where) {
    auto menu = container(host, call);
    if (!menu) return;
    auto items = nodes_for(host, call, call.args["items"], *menu);
    if (!items) return;
    const std::size_t at = insert(*menu, where(*menu), *items);
    if (shows_too_much(host, call.caller)) {
      erase(*menu, at, items->size());
      return call.reply.fail(too_much(call));
    }
    redraw_menus_soon();
    call.reply.ok();
  };
  h["menu.append"] = [put](Call call) { put(std::move(call), [](const MenuNode& m) { return m.children.size(); }); };
  h["menu.prepend"] = [put](Call call) { put(std::move(call), [](const MenuNode&) { return std::size_t(0); }); };
  h["menu.insert"] = [put](Call call) {
    const double position = call.args["position"];
    if (position < 0) return call.reply.fail("\"menu.insert\": the position must not be negative");
    put(std::move(call), [position](const MenuNode&) { return std::size_t(position); });
  };
  h["menu.remove"] = [&host](Call call) {
    auto menu = container(host, call);
    if (!menu) return;
    auto item = std::dynamic_pointer_cast<PageMenuNode>(host.find(call.caller, call.args["item"].get<std::uint64_t>()));
    if (!item || !remove(*menu, item.get())) return call.reply.fail("\"menu.remove\": the item is not in this menu");
    redraw_menus_soon();
    call.reply.ok();
  };
  h["menu.remove_at"] = [&host](Call call) {
    auto menu = container(host, call);
    if (!menu) return;
    const double position = call.args["position"];
    if (position < 0 || position >= double(menu->children.size())) return call.reply.ok(nullptr);
    auto removed = menu->children[std::size_t(position)];
    erase(*menu, std::size_t(position));
    redraw_menus_soon();
    call.reply.ok(describe(host, *removed));
  };
  h["menu.items"] = [&host](Call call) {
    auto menu = container(host, call);
    if (!menu) return;
    Json list = Json::array();
    for (const auto& c : menu->children) list.push_back(describe(host, *c));
    call.reply.ok(std::move(list));
  };
  h["menu.get"] = [&host](Call call) {
    auto menu = container(host, call);
    if (!menu) return;
    auto found = find_by_id(*menu, call.args["id"].get<std::string>());
    call.reply.ok(found ? describe(host, *found) : Json(nullptr));
  };
  h["menu.popup"] = [&host](Call call) {
    auto menu = container(host, call);
    if (!menu) return;
    std::optional<MenuPoint> at;
    if (call.args.contains("at")) {
      const Json& p = call.args["at"];
      if (!p.contains("x") || !p["x"].is_number() || !p.contains("y") || !p["y"].is_number()) {
        return call.reply.fail("\"menu.popup\": at must have numbers x and y");
      }
      at = MenuPoint{p["x"], p["y"], p.value("type", std::string("Logical")) == "Physical"};
    }
    const std::string window = call.args.value("window", call.caller.window);
    if (auto r = pop_up_menu(host.core, *menu, window, at, page_choice(host.core)); !r) {
      return call.reply.fail("\"menu.popup\": " + r.error().message);
    }
    call.reply.ok();
  };
  h["menu.create_default"] = [&host](Call call) {
    auto root = std::make_shared<PageMenuNode>();
    root->type = Kind::Menu;
    root->owner = document_of(call.caller);
    root->id = "default";
    std::vector<std::shared_ptr<PageMenuNode>> made;
    for (const auto& section : default_app_menu(host.core.config.package.product_name)) {
      auto sub = std::make_shared<PageMenuNode>();
      sub->type = Kind::Submenu;
      sub->owner = root->owner;
      sub->id = section.title;
      sub->text = section.title;
      for (const auto& entry : section.entries) {
        // Services and Hide Others are the macOS menu bar's alone.
        const StandardItem& standard = standard_item(entry.role);
        if (standard.mac_only) continue;
        if (entry.role == MenuRole::Separator &&
            (sub->children.empty() || sub->children.back()->role == MenuRole::Separator)) {
          continue;
        }
        auto item = std::make_shared<PageMenuNode>();
        item->type = Kind::Standard;
        item->owner = root->owner;
        item->role = entry.role;
        item->id = std::string(standard.name) + "-" + section.title;
        item->text = entry.label;
        sub->children.push_back(item);
        made.push_back(item);
      }
      root->children.push_back(sub);
      made.push_back(sub);
    }
    Usage more = root->usage();
    for (const auto& node : made) more += node->usage();
    more.resources = made.size() + 1;
    if (host.refuse_over_limits(call, more)) return;
    // Every node is the page's, so that it can change or close each one.
    for (auto& node : made) host.add(call.caller, node);
    call.reply.ok(Json{{"rid", host.add(call.caller, root)}, {"id", root->id}});
  };
  h["menu.set_as_app_menu"] = [&host](Call call) {
    auto menu = node_of(host, call, {Kind::Menu});
    if (!menu) return;
    show_app_menu(host.core, menu, page_choice(host.core));
    call.reply.ok();
  };
  h["menu.set_as_window_menu"] = [&host](Call call) {
    auto menu = node_of(host, call, {Kind::Menu});
    if (!menu) return;
    const std::string window = call.args.value("window", call.caller.window);
    if (auto r = show_menu_bar(host.core, menu, window, page_choice(host.core)); !r) {
      return call.reply.fail("\"menu.set_as_window_menu\": " + r.error().message);
    }
    call.reply.ok();
  };
  const std::vector<Kind> texts = {Kind::Submenu, Kind::Item, Kind::Check, Kind::Icon, Kind::Standard};
  h["menu.text"] = [&host, texts](Call call) {
    // The page reads back all of its text, not the part that is drawn.
    if (auto node = node_of(host, call, texts)) {
      call.reply.ok(node->text.empty() ? label_of(*node, host.core.config.package.product_name) : node->text);
    }
  };
  h["menu.set_text"] = [&host, texts](Call call) {
    if (auto node = node_of(host, call, texts)) {
      const auto& text = call.args["text"].get_ref<const std::string&>();
      if (host.refuse_over_limits(call, {.bytes = text.size()}, {.bytes = node->text.size()})) return;
      node->text = text;
      redraw_menus_soon();
      call.reply.ok();
    }
  };
  const std::vector<Kind> toggles = {Kind::Submenu, Kind::Item, Kind::Check, Kind::Icon};
  h["menu.is_enabled"] = [&host, toggles](Call call) {
    if (auto node = node_of(host, call, toggles)) call.reply.ok(node->enabled);
  };
  h["menu.set_enabled"] = [&host, toggles](Call call) {
    if (auto node = node_of(host, call, toggles)) {
      node->enabled = call.args["enabled"];
      redraw_menus_soon();
      call.reply.ok();
    }
  };
  h["menu.set_accelerator"] = [&host](Call call) {
    auto node = node_of(host, call, {Kind::Item, Kind::Check, Kind::Icon});
    if (!node) return;
    const std::string text = call.args.value("accelerator", std::string());
    auto accelerator = parse_accelerator(text);
    if (!text.empty() && !accelerator) {
      return call.reply.fail("\"menu.set_accelerator\": invalid accelerator " + in_quotes(text));
    }
    node->accelerator = accelerator;
    redraw_menus_soon();
    call.reply.ok();
  };
  h["menu.is_checked"] = [&host](Call call) {
    if (auto node = node_of(host, call, {Kind::Check})) call.reply.ok(node->checked);
  };
  h["menu.set_checked"] = [&host](Call call) {
    if (auto node = node_of(host, call, {Kind::Check})) {
      node->checked = call.args["checked"];
      redraw_menus_soon();
      call.reply.ok();
    }
  };
  h["menu.set_icon"] = [&host](Call call) {
    auto node = node_of(host, call, {Kind::Icon, Kind::Submenu});
    if (!node) return;
    auto icon = icon_arg(host, call, "icon");
    if (call.reply.answered()) return;
    const std::uint64_t before = node->icon ? std::uint64_t(node->icon->width) * node->icon->height : 0;
    if (host.refuse_over_limits(call, {.pixels = icon ? std::uint64_t(icon->width) * icon->height : 0}, before)) return;
    node->icon = std::move(icon);
    redraw_menus_soon();
    call.reply.ok();
  };
  // The macOS application menu's Window and Help menus have no counterpart here.
  for (const char* op : {"menu.set_as_windows_menu_for_nsapp", "menu.set_as_help_menu_for_nsapp"}) {
    h[op] = [&host, op](Call call) {
      if (!host.get<PageMenuNode>(call)) return;
      call.reply.fail(in_quotes(op) + " is not supported on this platform");
    };
  }
}

}  // namespace shell::bridge

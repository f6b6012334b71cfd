// Page operations on menus. A page's menu is a tree of PageMenuNode resources;
// it is shown as a window's menu bar, as a context menu, or as a tray icon's
// menu, and each of those showings is rebuilt from the tree (on the next
// turn of the loop, never inside a click) whenever the page changes it.
// A chosen item reaches the page that made it; the standard items (copy,
// minimise, quit...) do their usual job instead, for the user who chose
// them.
#include <algorithm>
#include <map>

#include "shell/app_menu.h"
#include "shell/gtk/accelerator.h"
#include "shell/gtk/menu_dbus.h"
#include "shell/gtk/page_images.h"
#include "shell/gtk/page_menus.h"
#include "shell/menu_places.h"
#include "shell/standard_items.h"

namespace shell::bridge {
namespace {

using Kind = MenuNode::Kind;

std::string q(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Picks the article by the first letter: "an item", "an icon", but "a check". The name must not be
// empty, which holds for every listed kind.
std::string a_kind(Kind kind) {
  const std::string name(kind_name(kind));
  return (std::string_view("aeiou").find(name.front()) != std::string_view::npos ? "an " : "a ") + name;
}

// --- Where menus show -------------------------------------------------------------------

struct Display {
  // Both pointers are weak so that being shown does not keep a menu or the application alive.
  // refresh_now() drops the entry once the menu or the window is gone.
  std::weak_ptr<AppCore> core;
  std::weak_ptr<MenuNode> root;
  std::string window;  // the window whose menu bar shows it
};

std::vector<Display>& displays() {
  static std::vector<Display> all;  // main thread only
  return all;
}

// What choosing an item of a page's menu does.
MenuChoice page_choice(AppCore& core) {
  // Holds the application weakly, because this closure is copied into each menu widget's click
  // data and must not prolong the application's life.
  return [weak = std::weak_ptr<AppCore>(core.shared_from_this())](
             const std::shared_ptr<MenuNode>& node, const std::string& window, std::optional<bool> now_checked) {
    auto core = weak.lock();
    if (!core) return;
    const PageMenuNode& page = page_node(*node);
    // GTK has already flipped its own check mark and passes the new state in. A caller that has no
    // state to pass gets a flip of the stored one: checked becomes unchecked.
    if (node->type == Kind::Check) node->checked = now_checked.value_or(!node->checked);
    if (node->type == Kind::Standard) {
      // A tray icon's menu is no window's: its items act on the page's.
      perform_standard_item(*core, node->role, window.empty() ? page.owner.window : window);
    } else {
      Host& h = host(*core);
      // The page may have closed the item's resource while a menu still holds the node. It then
      // has no id to report, and no event is sent.
      if (const auto rid = h.rid_of(page.owner, &page)) {
        h.deliver(page.owner, Json{{"kind", "menu"}, {"rid", rid}, {"id", node->id}});
      }
    }
    // GTK updated only the widget that was clicked. The same node may show in several windows'
    // bars, so they are all rebuilt from the tree.
    redraw_menus_soon();
  };
}

// One per menu widget, owned by the signal closure and deleted by free_click() when the widget's
// handler goes. The node is weak, so a widget still on screen does not keep a removed item alive.
struct Click {
  MenuChoice choice;
  std::weak_ptr<MenuNode> node;
  std::string window;
};

void clicked(Click& click, std::optional<bool> now_checked) {
  // The choice may change the menu, and this item with it.
  auto choice = click.choice;
  if (auto node = click.node.lock()) choice(node, click.window, now_checked);
}

void free_click(gpointer p, GClosure*) { delete static_cast<Click*>(p); }

// GTK: a window's menu bar or a context menu.
GtkWidget* gtk_item(AppCore& core, const std::shared_ptr<MenuNode>& node, const std::string& window,
                    GtkAccelGroup* accel) {
  // Separators carry no label, state or handler, so they leave before any of that is set up.
  if (node->type == Kind::Standard && node->role == MenuRole::Separator) return gtk_separator_menu_item_new();
  const std::string label = label_of(*node, core.config.package.product_name);
  GtkWidget* item = node->type == Kind::Check ? gtk_check_menu_item_new_with_label(label.c_str())
                                              : gtk_menu_item_new_with_label(label.c_str());
  // Labels are the page's text, shown as written.
  gtk_menu_item_set_use_underline(GTK_MENU_ITEM(item), FALSE);
  // Must come before "activate" is connected below: gtk_check_menu_item_set_active() emits that
  // signal when it changes the state, and building a checked item would otherwise count as a click
  // on it.
  if (node->type == Kind::Check) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked);
  if (node->icon) {
    if (GdkPixbuf* pixbuf = pixbuf_from_image(*node->icon)) {
      GdkPixbuf* small = gdk_pixbuf_scale_simple(pixbuf, 16, 16, GDK_INTERP_BILINEAR);
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      GtkWidget* old = gtk_bin_get_child(GTK_BIN(item));
      // Removing the label from the item drops the container's reference, which may be the last.
      // This extra one keeps the label alive until the box has taken it.
      g_object_ref(old);
      gtk_container_remove(GTK_CONTAINER(item), old);
      gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(small), FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(box), old, TRUE, TRUE, 0);
      g_object_unref(old);
      gtk_container_add(GTK_CONTAINER(item), box);
      g_object_unref(small);
      g_object_unref(pixbuf);
    }
  }
  gtk_widget_set_sensitive(item, node->enabled);
  if (node->accelerator) {
    const auto a = to_gtk(*node->accelerator);
    // With a group (a menu bar) the shortcut is bound and works while the window has the focus.
    // Without one (a context menu) it is only displayed beside the label. The child must be
    // tested, since an icon above puts a box in the label's place.
    if (accel) {
      gtk_widget_add_accelerator(item, "activate", accel, a.key, a.modifiers, GTK_ACCEL_VISIBLE);
    } else if (GtkWidget* l = gtk_bin_get_child(GTK_BIN(item)); l && GTK_IS_ACCEL_LABEL(l)) {
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(l), a.key, a.modifiers);
    }
  }
  if (node->type == Kind::Submenu) {
    GtkWidget* sub = gtk_menu_new();
    // The same group goes down through every level, so shortcuts of nested items are bound to the
    // window as well.
    if (accel) gtk_menu_set_accel_group(GTK_MENU(sub), accel);
    for (const auto& child : node->children) gtk_menu_shell_append(GTK_MENU_SHELL(sub), gtk_item(core, child, window, accel));
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
  } else {
    g_signal_connect_data(item, "activate", G_CALLBACK(+[](GtkMenuItem* mi, gpointer p) {
      std::optional<bool> state;
      if (GTK_IS_CHECK_MENU_ITEM(mi)) state = bool(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(mi)));
      clicked(*static_cast<Click*>(p), state);
    }), new Click{page_choice(core), node, window}, free_click, GConnectFlags(0));
  }
  return item;
}

constexpr const char* BOX_KEY = "shell-menu-box";
constexpr const char* BAR_KEY = "shell-menu-bar";
constexpr const char* ACCEL_KEY = "shell-menu-accel";

// Puts `bar` (or no bar) above the window's web view, in the box that
// prepare_menu_bar_room() made for it.
void set_bar(WindowEntry& e, GtkWidget* bar, GtkAccelGroup* accel) {
  // Takes over the caller's reference to `accel` and the new `bar` on every path. A window whose
  // child lacks the mark cannot hold a bar, so both are released instead of being stored.
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(e.window));
  GtkWidget* box = child && g_object_get_data(G_OBJECT(child), BOX_KEY) ? child : nullptr;
  if (!box) {
    if (accel) g_object_unref(accel);
    if (bar) gtk_widget_destroy(bar);
    return;
  }
  // The old bar and its shortcuts go first, even when no new bar follows. Otherwise a window would
  // stack bars, and the shortcuts of a replaced menu would go on firing.
  if (auto* old = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(e.window), BAR_KEY))) {
    gtk_widget_destroy(old);
    g_object_set_data(G_OBJECT(e.window), BAR_KEY, nullptr);
  }
  if (auto* old = static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(e.window), ACCEL_KEY))) {
    // The window has to let go of the group before the stored reference is dropped by clearing the
    // data, which runs g_object_unref.
    gtk_window_remove_accel_group(e.window, old);
    g_object_set_data(G_OBJECT(e.window), ACCEL_KEY, nullptr);
  }
  if (!bar) return;
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
  // A plain pointer without a destroy function: the box owns the bar, and set_bar() is what
  // destroys it and clears this key together.
  g_object_set_data(G_OBJECT(e.window), BAR_KEY, bar);
  gtk_window_add_accel_group(e.window, accel);
  g_object_set_data_full(G_OBJECT(e.window), ACCEL_KEY, accel, g_object_unref);
}

// The same test that set_bar() makes, offered separately so that an operation can answer with an
// error where set_bar() would silently show nothing.
bool has_bar_room(WindowEntry& e) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(e.window));
  return child && g_object_get_data(G_OBJECT(child), BOX_KEY);
}

void fill_bar(AppCore& core, WindowEntry& e, const std::shared_ptr<MenuNode>& root) {
  // No root means the menu has been freed: the window's present bar is taken away and nothing
  // replaces it.
  if (!root) return set_bar(e, nullptr, nullptr);
  GtkAccelGroup* accel = gtk_accel_group_new();
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& child : root->children) gtk_menu_shell_append(GTK_MENU_SHELL(bar), gtk_item(core, child, e.spec.label, accel));
  set_bar(e, bar, accel);
}

void refresh_now() {
  auto& all = displays();
  for (auto it = all.begin(); it != all.end();) {
    auto core = it->core.lock();
    auto root = it->root.lock();
    WindowEntry* e = core ? find_window(*core, it->window) : nullptr;
    // Runs before the entry is dropped, because a window whose menu has died still shows the old
    // bar. fill_bar() with the empty root removes it, and only then is the entry erased.
    if (e) fill_bar(*core, *e, root);
    if (!e || !root) {
      it = all.erase(it);
      continue;
    }
    ++it;
  }
  redraw_dbusmenus();
}

void show_as_bar(AppCore& core, const std::shared_ptr<MenuNode>& root, const std::string& window) {
  auto& all = displays();
  // A window shows one menu bar: the newest one given to it.
  std::erase_if(all, [&](const Display& d) { return d.window == window; });
  // Recorded before drawing, so that later redraws find it. Should the window not exist, the next
  // refresh_now() removes the entry again.
  all.push_back(Display{core.shared_from_this(), root, window});
  if (WindowEntry* e = find_window(core, window)) fill_bar(core, *e, root);
}

// --- Operations ----------------------------------------------------------------------

Json describe(Host& h, const MenuNode& node) {
  // The id is looked up under the page that owns the node, since resource ids belong to a page.
  const PageMenuNode& page = page_node(node);
  return Json{{"rid", h.rid_of(page.owner, &page)}, {"kind", kind_name(node.type)}, {"id", node.id}};
}

// The options a page may give each kind of node, checked by name and type.
std::string check_options(Kind kind, const Json& o) {
  struct Allowed {
    // `is` points to the Json predicate that the option's value must satisfy, and `kinds` lists
    // the nodes that may have the option.
    const char* name;
    bool (Json::*is)() const noexcept;
    std::vector<Kind> kinds;
  };
  // make_node() converts values without testing their types again, so an option added there needs
  // its row here. "icon" is an unsigned number because it is a resource id, not the picture.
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
  // The first problem ends the check and becomes the error text; an empty string means all is
  // well. {"checked": true} on an item gives: unexpected option "checked" for an item. {"enabled":
  // 1} is a known option of the wrong type.
  for (auto it = o.begin(); it != o.end(); ++it) {
    const Allowed* a = nullptr;
    for (const auto& x : ALLOWED) {
      if (it.key() == x.name) a = &x;
    }
    if (!a || std::find(a->kinds.begin(), a->kinds.end(), kind) == a->kinds.end()) {
      return "unexpected option " + q(it.key()) + " for " + a_kind(kind);
    }
    if (!((*it).*(a->is))()) return "option " + q(it.key()) + " has the wrong type";
  }
  return {};
}

std::optional<Kind> kind_from(std::string_view name) {
  // Searches the names that kind_name() gives out, so reading and writing a kind cannot drift
  // apart. A new kind has to join this list too.
  for (Kind k : {Kind::Menu, Kind::Submenu, Kind::Item, Kind::Check, Kind::Icon, Kind::Standard}) {
    if (kind_name(k) == name) return k;
  }
  return std::nullopt;
}

// The caller's nodes named by an array of resource ids, fit to go into `parent`.
std::optional<std::vector<std::shared_ptr<MenuNode>>> nodes_for(Host& h, Call& call, const Json& rids,
                                                               const MenuNode& parent) {
  // All or nothing: the parent is not touched here, and one bad entry discards the whole list. An
  // empty optional means the call has already been answered, so callers just return.
  std::vector<std::shared_ptr<MenuNode>> out;
  for (const auto& v : rids) {
    // The cast also turns away ids that are the page's own but name another resource, such as an
    // image.
    auto node = v.is_number_unsigned()
                    ? std::dynamic_pointer_cast<PageMenuNode>(h.find(call.caller, v.get<std::uint64_t>()))
                    : nullptr;
    if (!node) {
      call.reply.fail(q(call.op.name) + ": every item must be a menu item of this page");
      return std::nullopt;
    }
    if (auto r = check_can_hold(parent, *node); !r) {
      call.reply.fail(q(call.op.name) + ": " + r.error().message);
      return std::nullopt;
    }
    out.push_back(std::move(node));
  }
  return out;
}

// Whether any menu of the caller's page, or `extra`, would show too much.
bool shows_too_much(Host& h, const Caller& caller, const MenuNode* extra = nullptr) {
  ShownEntries shown;
  // `extra` is a node the host does not hold yet, as in menu.new, so the loop below would not come
  // across it.
  if (extra && shown.too_many(*extra)) return true;
  // Every menu of the page is checked, not only the changed one: entries put into a submenu also
  // show in each menu that contains it.
  for (const auto& r : h.resources_of(document_of(caller))) {
    if (auto* node = dynamic_cast<const PageMenuNode*>(r.get()); node && shown.too_many(*node)) return true;
  }
  return false;
}

std::string too_much(const Call& call) {
  return q(call.op.name) + ": a menu may show at most " + std::to_string(MAX_SHOWN_ENTRIES) + " entries";
}

std::shared_ptr<PageMenuNode> container(Host& h, Call& call) {
  // Callers return without a word on null, so whatever yields null here must have answered the
  // call.
  auto node = h.get<PageMenuNode>(call);
  if (node && !node->is_menu()) {
    call.reply.fail(q(call.op.name) + ": rid is not a menu or submenu");
    return nullptr;
  }
  return node;
}

// A node of one of `kinds`, or an answered error.
std::shared_ptr<PageMenuNode> node_of(Host& h, Call& call, const std::vector<Kind>& kinds) {
  auto node = h.get<PageMenuNode>(call);
  if (node && std::find(kinds.begin(), kinds.end(), node->type) == kinds.end()) {
    call.reply.fail(q(call.op.name) + ": " + a_kind(node->type) + " has no such property");
    return nullptr;
  }
  return node;
}

std::optional<Image> icon_arg(Host& h, Call& call, const char* name) {
  // Nothing comes back both when the argument is absent and when the lookup fails. The caller
  // tells these apart by whether the call has been answered.
  if (!call.args.contains(name)) return std::nullopt;
  auto image = h.get<ImageResource>(call, name);
  return image ? std::optional<Image>(image->image) : std::nullopt;
}

Result<std::shared_ptr<PageMenuNode>> make_node(Host& h, const Caller& caller, Kind kind, const Json& o) {
  static std::uint64_t next_id = 1;
  auto node = std::make_shared<PageMenuNode>();
  node->type = kind;
  node->owner = document_of(caller);
  // The default is built even when the page names its own id, so numbers may be skipped: if only
  // the second of three nodes has an id, the others become menu-item-1 and menu-item-3. The
  // counter is shared by all pages.
  node->id = o.value("id", "menu-item-" + std::to_string(next_id++));
  node->text = o.value("text", std::string());
  node->enabled = o.value("enabled", true);
  node->checked = o.value("checked", false);
  if (kind == Kind::Standard) {
    const std::string name = o.value("item", std::string());
    const StandardItem* item = find_standard_item(name);
    if (!item) return make_error("unknown standard item " + q(name));
    if (item->mac_only) return make_error("the standard item " + q(name) + " is not supported on this platform");
    node->role = item->role;
  }
  // Reading the values straight into a string or a number is fine only because check_options() ran
  // first; a value of another type would throw.
  if (o.contains("accelerator")) {
    const std::string text = o["accelerator"];
    node->accelerator = parse_accelerator(text);
    if (!node->accelerator) return make_error("invalid accelerator " + q(text));
  }
  if (o.contains("icon")) {
    auto image = std::dynamic_pointer_cast<ImageResource>(h.find(caller, o["icon"].get<std::uint64_t>()));
    if (!image) return make_error("icon is not an image of this page");
    // The node keeps the image, not its resource id, so drawing needs no lookup and the page may
    // close the image afterwards.
    node->icon = image->image;
  }
  (void)h;
  return node;
}

}  // namespace

// Displays hold their menu weakly, so its death alone changes nothing on screen. By the time this
// redraw runs, the pointer no longer locks, and the bar is removed.
PageMenuNode::~PageMenuNode() { redraw_menus_soon(); }

namespace {

void wrap_view_on_add(GtkContainer* window, GtkWidget* child, gpointer) {
  // The view comes alone or in the overlay that floats the find bar and the
  // downloads over it.
  if (!(WEBKIT_IS_WEB_VIEW(child) || GTK_IS_OVERLAY(child)) || gtk_widget_get_realized(child)) return;
  // Needed once only: adding the box at the end emits "add" again on the same window.
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(wrap_view_on_add), nullptr);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // The value does not matter, only that it is not null: set_bar() and has_bar_room() recognise
  // the box by it.
  g_object_set_data(G_OBJECT(box), BOX_KEY, GINT_TO_POINTER(1));
  // Keeps the view alive between leaving the window and entering the box, when no container holds
  // it.
  g_object_ref(child);
  gtk_container_remove(window, child);
  // Packed from the end and expanding, so a bar that set_bar() packs from the start later lands
  // above it and the view takes the remaining height.
  gtk_box_pack_end(GTK_BOX(box), child, TRUE, TRUE, 0);
  g_object_unref(child);
  gtk_container_add(window, box);
}

}  // namespace

// To be called before the view is added. The handler runs after GTK's own, so the child is already
// inside the window and can be taken out again.
void prepare_menu_bar_room(GtkWindow* window) {
  // A web view moved to another parent once it is on screen stops
  // repainting parts of itself that other windows uncover, so the box that
  // a menu bar may join later is made before the view is ever realised:
  // when the view is put into the window, it goes into the box instead.
  g_signal_connect_after(window, "add", G_CALLBACK(wrap_view_on_add), nullptr);
}

// These names are what pages send to menu.new and get back in descriptions and error texts, so
// changing one changes the interface to pages. Kind::Standard goes by "predefined".
std::string_view kind_name(MenuNode::Kind kind) {
  switch (kind) {
    case Kind::Menu: return "menu";
    case Kind::Submenu: return "submenu";
    case Kind::Item: return "item";
    case Kind::Check: return "check";
    case Kind::Icon: return "icon";
    case Kind::Standard: return "predefined";
  }
  return "";
}

Menu tray_menu_for(Host& h, const std::shared_ptr<PageMenuNode>& root) {
  // Uses the same choice as the GTK widgets, so a tray item's click is reported to the page just
  // as a menu bar's is.
  return menu_of_tree(h.core, root, page_choice(h.core));
}

void add_menu_operations(Host& host, Handlers& h) {
  // The handlers keep a reference to the host, which must therefore outlive them. Nothing is
  // registered until every check has passed, so a refused call just drops the node.
  h["menu.new"] = [&host](Call call) {
    const auto kind = kind_from(call.args["kind"].get<std::string>());
    if (!kind) return call.reply.fail("\"menu.new\": unknown kind " + q(call.args["kind"].get<std::string>()));
    const Json o = call.args.value("options", Json::object());
    if (auto problem = check_options(*kind, o); !problem.empty()) return call.reply.fail("\"menu.new\": " + problem);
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
    // Copied out first, because the reply below moves the node into the host.
    const std::string id = (*node)->id;
    call.reply.ok(Json{{"rid", host.add(call.caller, std::move(*node))}, {"id", id}});
  };
  // Shared by append, prepend and insert, which differ only in `where`. It is asked for the
  // position after the items have been checked, just before they go in.
  auto put = [&host](Call call, std::function<std::size_t(const MenuNode&)> where) {
    auto menu = container(host, call);
    if (!menu) return;
    auto items = nodes_for(host, call, call.args["items"], *menu);
    if (!items) return;
    const std::size_t at = insert(*menu, where(*menu), *items);
    // The limit can only be judged on the finished tree, so the items go in first and come out
    // again if it is exceeded. With insert() returning 3 for two items, erase() takes out children
    // 3 and 4. No redraw has been requested yet.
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
    // Page numbers are doubles; the conversion below drops the fraction, so 1.9 inserts at 1.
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
    // A position past the end is answered with null, not an error: with three children, 2 removes
    // the last and 3 gives null.
    if (position < 0 || position >= double(menu->children.size())) return call.reply.ok(nullptr);
    // This copy keeps the item alive after erase(), so that it can still be described in the
    // reply.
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
    WindowEntry* e = target_window(host, call, "window");
    if (!e) return;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(e->view));
    // A popup is placed relative to the view's GDK window, which does not exist before the view is
    // realised.
    if (!gdk || !gtk_widget_get_mapped(GTK_WIDGET(e->window))) {
      return call.reply.fail("\"menu.popup\": the window is not on screen");
    }
    // A one-pixel rectangle in the view's logical coordinates; the popup's top-left corner is
    // aligned with its own.
    GdkRectangle at{0, 0, 1, 1};
    if (call.args.contains("at")) {
      const Json& p = call.args["at"];
      if (!p.contains("x") || !p["x"].is_number() || !p.contains("y") || !p["y"].is_number()) {
        return call.reply.fail("\"menu.popup\": at must have numbers x and y");
      }
      const int s = gtk_widget_get_scale_factor(GTK_WIDGET(e->view));
      const bool physical = p.value("type", std::string("Logical")) == "Physical";
      // GTK positions are logical, so physical ones are divided by the scale: 300 physical at
      // scale 2 becomes 150. Without a type, the numbers count as logical.
      at.x = int(p["x"].get<double>() / (physical ? s : 1));
      at.y = int(p["y"].get<double>() / (physical ? s : 1));
    } else {
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(e->view));
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
      gdk_window_get_device_position(gdk, pointer, &at.x, &at.y, nullptr);
    }
    GtkWidget* popup = gtk_menu_new();
    for (const auto& child : menu->children) gtk_menu_shell_append(GTK_MENU_SHELL(popup), gtk_item(host.core, child, e->spec.label, nullptr));
    gtk_menu_attach_to_widget(GTK_MENU(popup), GTK_WIDGET(e->view), nullptr);
    // The menu lives until it closes; then it goes.
    g_signal_connect(popup, "deactivate", G_CALLBACK(+[](GtkMenuShell* m, gpointer) {
      // GTK deactivates the menu before it activates the chosen item. Destroying it at once would
      // take the item away before its click was handled, hence the idle callback.
      g_idle_add([](gpointer p) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(p));
        return G_SOURCE_REMOVE;
      }, m);
    }), nullptr);
    gtk_widget_show_all(popup);
    gtk_menu_popup_at_rect(GTK_MENU(popup), gdk, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
    // The popup call returns at once, so this says that the menu was opened; a choice arrives
    // later as an event.
    call.reply.ok();
  };
  h["menu.create_default"] = [&host](Call call) {
    auto root = std::make_shared<PageMenuNode>();
    root->type = Kind::Menu;
    root->owner = document_of(call.caller);
    root->id = "default";
    // All nodes but the root. They are collected so that the whole tree can be measured before any
    // of it is registered.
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
        // Skipped entries could leave separators at the top of a section or side by side:
        // separator, Services, separator comes out as a single separator.
        if (entry.role == MenuRole::Separator &&
            (sub->children.empty() || sub->children.back()->role == MenuRole::Separator)) {
          continue;
        }
        auto item = std::make_shared<PageMenuNode>();
        item->type = Kind::Standard;
        item->owner = root->owner;
        item->role = entry.role;
        // The section's title is part of the id, so the same standard item in two sections gets
        // two different ids.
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
    // Set after the sums, replacing whatever they left in this field. Two submenus of three items
    // make eight nodes, nine with the root.
    more.resources = made.size() + 1;
    if (host.refuse_over_limits(call, more)) return;
    // Every node is the page's, so that it can change or close each one.
    for (auto& node : made) host.add(call.caller, node);
    call.reply.ok(Json{{"rid", host.add(call.caller, root)}, {"id", root->id}});
  };
  h["menu.set_as_app_menu"] = [&host](Call call) {
    auto menu = node_of(host, call, {Kind::Menu});
    if (!menu) return;
    // Linux has no menu bar of the application's own: the application
    // menu is the menu bar of every window.
    for (const auto& [label, entry] : host.core.backend->windows) show_as_bar(host.core, menu, label);
    call.reply.ok();
  };
  h["menu.set_as_window_menu"] = [&host](Call call) {
    auto menu = node_of(host, call, {Kind::Menu});
    if (!menu) return;
    WindowEntry* e = target_window(host, call, "window");
    if (!e) return;
    if (!has_bar_room(*e)) return call.reply.fail("\"menu.set_as_window_menu\": this window cannot show a menu bar");
    show_as_bar(host.core, menu, e->spec.label);
    call.reply.ok();
  };
  // A top-level menu has no label of its own and is left out. The lambdas copy the list, since it
  // ends with this function.
  const std::vector<Kind> texts = {Kind::Submenu, Kind::Item, Kind::Check, Kind::Icon, Kind::Standard};
  h["menu.text"] = [&host, texts](Call call) {
    // Answers with the label as gtk_item() would show it, which for a standard item need not be
    // the text the page gave.
    if (auto node = node_of(host, call, texts)) call.reply.ok(label_of(*node, host.core.config.package.product_name));
  };
  h["menu.set_text"] = [&host, texts](Call call) {
    if (auto node = node_of(host, call, texts)) {
      node->text = call.args["text"];
      redraw_menus_soon();
      call.reply.ok();
    }
  };
  // Standard items are missing, in line with check_options(), which does not accept "enabled" for
  // them either.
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
    // Only text that is present can be invalid. A missing or empty one passes even if nothing was
    // parsed, and the node is then left without a shortcut.
    if (!text.empty() && !accelerator) {
      return call.reply.fail("\"menu.set_accelerator\": invalid accelerator " + q(text));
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
    // Tells a failed lookup, already answered, from a missing icon, which goes on and clears the
    // present one.
    if (call.reply.answered()) return;
    // The old icon's pixels are passed along as what the new one replaces: going from 32x32 to
    // 64x64 reports 4096 new pixels and 1024 old. Widening to 64 bits first keeps the product from
    // overflowing.
    const std::uint64_t before = node->icon ? std::uint64_t(node->icon->width) * node->icon->height : 0;
    if (host.refuse_over_limits(call, {.pixels = icon ? std::uint64_t(icon->width) * icon->height : 0}, before)) return;
    node->icon = std::move(icon);
    redraw_menus_soon();
    call.reply.ok();
  };
  // The macOS application menu's Window and Help menus have no counterpart here.
  for (const char* op : {"menu.set_as_windows_menu_for_nsapp", "menu.set_as_help_menu_for_nsapp"}) {
    h[op] = [&host, op](Call call) {
      // A rid that is no menu node ends the call here, before the platform error is given.
      if (!host.get<PageMenuNode>(call)) return;
      call.reply.fail(q(op) + " is not supported on this platform");
    };
  }
}

}  // namespace shell::bridge

namespace shell {

void redraw_menus_soon() {
  static bool pending = false;  // main thread only
  // Many changes in one turn of the loop share a single rebuild; further requests return here
  // until it has begun.
  if (pending) return;
  pending = true;
  g_idle_add([](gpointer) -> gboolean {
    // Cleared before the rebuild, so that a node freed while it runs can ask for another one.
    pending = false;
    bridge::refresh_now();
    return G_SOURCE_REMOVE;
  }, nullptr);
}

}  // namespace shell

// A tray host for the end-to-end tests: it owns org.kde.StatusNotifierWatcher
// on the session bus it is given, records the items that register, and on
// command reads an item's properties and menu or clicks it, as a panel would.
//
// Protocol: one JSON object per line. Lines on stdout that carry "event" are
// unprompted ({"event":"ready"} once the watcher name is owned, then one
// {"event":"registered",...} per registration); every command on stdin gets
// exactly one answer line without "event". Commands:
//   {"cmd":"items"}                              every registration so far
//   {"cmd":"properties"}                         the latest item's properties
//   {"cmd":"layout"}                             its menu's top-level items
//   {"cmd":"call","method":"Activate","args":[x,y]}  a method of the item
//   {"cmd":"click","label":"..."}                dbusmenu Event "clicked"
// A failed D-Bus call answers {"error": "..."}. End of input ends the host.
#include <gio/gio.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "line_host.h"

using line_host::emit;
using nlohmann::json;

namespace {

// main parses this and GDBus checks incoming traffic against it, so watcher_call and
// watcher_property only see the members declared here, with arguments of the declared types.
constexpr const char* WATCHER_XML = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

// Calls to the item go to bus plus path. service keeps the registration argument as it was sent,
// and sender is the connection that sent it, which may differ from bus when the item registered
// under a bus name.
struct Item {
  std::string service, bus, path, sender;
};

GDBusConnection* BUS = nullptr;
// Append-only and in registration order: an item that registers twice appears twice, and commands
// other than "items" act on the last entry.
std::vector<Item> ITEMS;

json item_json(const Item& item) {
  return {{"service", item.service}, {"bus", item.bus}, {"path", item.path}, {"sender", item.sender}};
}

json pixmaps_json(GVariant* array) {
  json out = json::array();
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  gint32 w = 0, h = 0;
  GVariant* data = nullptr;
  // g_variant_iter_next, unlike g_variant_iter_loop, hands over a new reference for "@ay" on each
  // turn, hence the unref at the end of the body.
  while (g_variant_iter_next(&iter, "(ii@ay)", &w, &h, &data)) {
    gsize n = 0;
    const auto* bytes = static_cast<const guint8*>(g_variant_get_fixed_array(data, &n, 1));
    // ARGB in network byte order: count what a test wants to know, and the
    // colours of the pixels that show.
    std::size_t shown = 0, coloured = 0;
    std::set<std::string> colours;
    // The count follows the bytes received, not width times height, and a trailing partial pixel
    // is ignored: with n = 10 the loop reads the pixels at 0 and 4, then stops because 8 + 3 is
    // not below 10.
    for (gsize i = 0; i + 3 < n; i += 4) {
      if (bytes[i] == 0) continue;
      ++shown;
      // An opaque black pixel counts as visible but not as coloured.
      if (bytes[i + 1] || bytes[i + 2] || bytes[i + 3]) ++coloured;
      // Exactly enough for "#", six hex digits and the terminating NUL: bytes 255, 128, 0 give
      // "#ff8000".
      char hex[8];
      std::snprintf(hex, sizeof hex, "#%02x%02x%02x", bytes[i + 1], bytes[i + 2], bytes[i + 3]);
      // Keeps the answer line short for photographic icons: the first 16 distinct colours met are
      // kept, and the set lists them sorted rather than in pixel order.
      if (colours.size() < 16) colours.insert(hex);
    }
    out.push_back({{"width", w},
                   {"height", h},
                   {"bytes", n},
                   {"visible_pixels", shown},
                   {"coloured_pixels", coloured},
                   {"colours", colours}});
    g_variant_unref(data);
  }
  return out;
}

// Borrows value and picks the JSON form by its D-Bus type; the name matters only for the tooltip.
// Both properties and layout convert through here.
json variant_json(const std::string& name, GVariant* value) {
  // An object path becomes a plain JSON string too, which is what lets menu_path accept a Menu
  // property of either type.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
    return g_variant_get_string(value, nullptr);
  }
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) return bool(g_variant_get_boolean(value));
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) return g_variant_get_int32(value);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE("a(iiay)"))) return pixmaps_json(value);
  if (name == "ToolTip" && g_variant_is_of_type(value, G_VARIANT_TYPE("(sa(iiay)ss)"))) {
    const char *icon = nullptr, *title = nullptr, *text = nullptr;
    GVariant* pixmaps = nullptr;
    // "&s" lends pointers into value, while "@" gives a new reference, so only pixmaps has to be
    // released.
    g_variant_get(value, "(&s@a(iiay)&s&s)", &icon, &pixmaps, &title, &text);
    json out = {{"icon_name", icon}, {"icon_pixmaps", pixmaps_json(pixmaps)}, {"title", title}, {"text", text}};
    g_variant_unref(pixmaps);
    return out;
  }
  // Types without a case of their own come out as GVariant text with type annotations, so an
  // unsigned 5 reads "uint32 5" and not the number 5.
  gchar* printed = g_variant_print(value, TRUE);
  json out = std::string(printed);
  g_free(printed);
  return out;
}

// A synchronous call with a bound; the answer or {"error": ...}.
GVariant* call(const Item& item, const char* path, const char* interface, const char* method, GVariant* args,
               const GVariantType* reply, json& error) {
  GError* e = nullptr;
  // Consumes the floating args, so callers never free them. When a reply type is given, an answer
  // of another shape fails here, which lets callers unpack the result unchecked; a null type
  // accepts anything. The limit is 5000 milliseconds.
  GVariant* result = g_dbus_connection_call_sync(BUS, item.bus.c_str(), path, interface, method, args, reply,
                                                 G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &e);
  // error is written only on failure; on success the caller owns the result and must unref it.
  if (!result) {
    error = {{"error", e->message}};
    g_error_free(e);
  }
  return result;
}

json properties(const Item& item) {
  json error;
  GVariant* all = call(item, item.path.c_str(), "org.freedesktop.DBus.Properties", "GetAll",
                       g_variant_new("(s)", "org.kde.StatusNotifierItem"), G_VARIANT_TYPE("(a{sv})"), error);
  if (!all) return error;
  json out = json::object();
  // The reply is a tuple holding one dictionary, so the dictionary is taken out before iterating.
  // The keys point into it, so it is released only after the loop.
  GVariant* dict = g_variant_get_child_value(all, 0);
  GVariantIter iter;
  g_variant_iter_init(&iter, dict);
  const char* key = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    out[key] = variant_json(key, value);
    g_variant_unref(value);
  }
  g_variant_unref(dict);
  g_variant_unref(all);
  return out;
}

// On failure returns an empty path with error filled in. The properties are fetched anew on each
// call, so a menu path the item has changed since is picked up.
std::string menu_path(const Item& item, json& error) {
  json props = properties(item);
  if (props.contains("error")) {
    error = props;
    return "";
  }
  if (!props.contains("Menu") || !props["Menu"].is_string()) {
    error = {{"error", "the item has no Menu property"}};
    return "";
  }
  return props["Menu"];
}

// The menu's top-level entries, with dbusmenu's defaults filled in for the
// properties a server leaves out.
json layout(const Item& item) {
  json error;
  const std::string path = menu_path(item, error);
  if (path.empty()) return error;
  // Parent 0 is the menu's root, depth -1 asks for the whole tree, and the empty name list asks
  // for all properties.
  GVariant* reply =
      call(item, path.c_str(), "com.canonical.dbusmenu", "GetLayout",
           g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), G_VARIANT_TYPE("(u(ia{sv}av))"), error);
  if (!reply) return error;
  guint32 revision = 0;
  GVariant* root = nullptr;
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &root);
  json entries = json::array();
  GVariant* children = g_variant_get_child_value(root, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    // Children arrive as an array of variants, so each has to be unboxed before its (id,
    // properties, children) tuple can be read.
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* props = nullptr;
    GVariant* grandchildren = nullptr;
    g_variant_get(child, "(i@a{sv}@av)", &id, &props, &grandchildren);
    // These defaults are overwritten below by whatever the server sent. "properties" records the
    // names really sent, so a test can tell an explicit enabled=true from the default one.
    // "children" is only the number of direct children.
    json entry = {{"id", id},
                  {"label", ""},
                  {"enabled", true},
                  {"visible", true},
                  {"type", "standard"},
                  {"children", g_variant_n_children(grandchildren)},
                  {"properties", json::array()}};
    GVariantIter iter;
    g_variant_iter_init(&iter, props);
    const char* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
      entry["properties"].push_back(key);
      entry[key] = variant_json(key, value);
      g_variant_unref(value);
    }
    entries.push_back(entry);
    g_variant_unref(props);
    g_variant_unref(grandchildren);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(reply);
  // The path travels with the entries so that click can send its event to the menu the ids came
  // from.
  return {{"revision", revision}, {"path", path}, {"items", entries}};
}

// Reads a fresh layout first, since the event needs the entry's current id. Only top-level entries
// are searched, and the enabled and visible flags are not consulted.
json click(const Item& item, const std::string& label) {
  json tree = layout(item);
  if (tree.contains("error")) return tree;
  for (const auto& entry : tree["items"]) {
    // The comparison is exact and the first match wins. Entries sent without a label carry "", so
    // an empty label selects the first of those.
    if (entry["label"] != label) continue;
    const std::string path = tree["path"];
    json error;
    // The event carries an integer 0 as data and 0 as timestamp. An "ok" answer means the server
    // replied to the event, not that the entry's action has finished.
    GVariant* reply = call(item, path.c_str(), "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", gint32(entry["id"]), "clicked", g_variant_new_int32(0), guint32(0)),
                           nullptr, error);
    if (!reply) return error;
    g_variant_unref(reply);
    return {{"ok", true}};
  }
  return {{"error", "no menu entry labelled " + label}};
}

json method(const Item& item, const std::string& name, const json& args) {
  GVariant* params = nullptr;
  // Scroll takes a distance and an orientation, so [120, "vertical"] becomes (120, 'vertical');
  // every other method is sent two integers. at() throws on a missing argument before any call
  // goes out.
  if (name == "Scroll") {
    params = g_variant_new("(is)", gint32(args.at(0)), std::string(args.at(1)).c_str());
  } else {
    params = g_variant_new("(ii)", gint32(args.at(0)), gint32(args.at(1)));
  }
  json error;
  GVariant* reply = call(item, item.path.c_str(), "org.kde.StatusNotifierItem", name.c_str(), params, nullptr, error);
  if (!reply) return error;
  g_variant_unref(reply);
  return {{"ok", true}};
}

json command(const json& request) {
  const std::string cmd = request.value("cmd", "");
  // Handled ahead of the empty check, so that before any registration it answers an empty list
  // instead of an error.
  if (cmd == "items") {
    json out = json::array();
    for (const auto& item : ITEMS) out.push_back(item_json(item));
    return {{"items", out}};
  }
  if (ITEMS.empty()) return {{"error", "no item has registered"}};
  // This refers into ITEMS, so nothing may be appended while the command runs; an append could
  // move the entries.
  const Item& item = ITEMS.back();
  if (cmd == "properties") return properties(item);
  if (cmd == "layout") return layout(item);
  if (cmd == "click") return click(item, request.value("label", ""));
  // Without "args" the method gets 0, 0, which suits the methods that take a position.
  if (cmd == "call") return method(item, request.value("method", ""), request.value("args", json::array({0, 0})));
  return {{"error", "unknown command " + cmd}};
}

void watcher_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* name,
                  GVariant* params, GDBusMethodInvocation* invocation, gpointer) {
  const std::string method = name;
  if (method == "RegisterStatusNotifierItem") {
    const char* service = nullptr;
    g_variant_get(params, "(&s)", &service);
    Item item;
    item.service = service;
    item.sender = sender;
    // An argument starting with "/" is an object path on the caller's own connection, so the
    // sender becomes the bus name. Anything else is taken as a bus name with the item at the
    // standard path: "org.example.App" gives that name and "/StatusNotifierItem".
    if (item.service.starts_with("/")) {
      item.bus = sender;
      item.path = item.service;
    } else {
      item.bus = item.service;
      item.path = "/StatusNotifierItem";
    }
    ITEMS.push_back(item);
    // The null value stands for an empty reply. It is handed to GDBus before the event line is
    // written, so the item's registration does not wait on the test's reading of stdout.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    json line = item_json(item);
    line["event"] = "registered";
    emit(line);
    return;
  }
  // What remains is RegisterStatusNotifierHost, which is acknowledged without being recorded: the
  // host property reports true regardless.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* watcher_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                           gpointer) {
  const std::string property = name;
  if (property == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
  if (property == "ProtocolVersion") return g_variant_new_int32(0);
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  // Reached for RegisteredStatusNotifierItems. Bus and path are joined without a separator, as in
  // ":1.42/StatusNotifierItem"; with no items the builder still yields a valid empty string array.
  for (const auto& item : ITEMS) g_variant_builder_add(&builder, "s", (item.bus + item.path).c_str());
  return g_variant_builder_end(&builder);
}

}  // namespace

int main() {
  BUS = line_host::session_bus("tray_host");
  if (!BUS) return 1;
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(WATCHER_XML, nullptr);
  // No setter is needed, as the XML declares every property read-only.
  static const GDBusInterfaceVTable vtable = {watcher_call, watcher_property, nullptr, {}};
  // The object is exported before serve is given the watcher name, so an item that reacts to the
  // name appearing finds the object already there.
  if (!g_dbus_connection_register_object(BUS, "/StatusNotifierWatcher", node->interfaces[0], &vtable, nullptr, nullptr,
                                         &error)) {
    std::fprintf(stderr, "tray_host: %s\n", error->message);
    return 1;
  }
  return line_host::serve(BUS, "org.kde.StatusNotifierWatcher", command);
}

// A notification server for the end-to-end tests: it owns
// org.freedesktop.Notifications on the session bus it is given, records
// what clients ask of it, and on command sends the signals a desktop's
// server sends when the user acts. It also listens for launcher entries'
// updates (com.canonical.Unity.LauncherEntry), as a dock would.
//
// Protocol: one JSON object per line. Lines on stdout that carry "event" are
// unprompted: {"event":"ready"} once the name is owned, then
//   {"event":"notify","id":N,"app_name":...,"replaces_id":...,"app_icon":...,
//    "summary":...,"body":...,"actions":[...],"hints":{...}}
//   {"event":"close","id":N}           a client's CloseNotification
//   {"event":"launcher","app_uri":...,"properties":{...}}
// Every command on stdin gets exactly one answer line without "event":
//   {"cmd":"invoke","id":N,"action":"default"}   ActionInvoked
//   {"cmd":"closed","id":N,"reason":2}           NotificationClosed
// End of input ends the host.
#include <gio/gio.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "line_host.h"

using line_host::emit;
using nlohmann::json;

namespace {

// GDBus checks each incoming call's arguments against these signatures before server_call runs, so
// the format strings there may unpack without checking again. Change a signature here and the
// matching format must change with it.
constexpr const char* SERVER_XML = R"xml(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)xml";

constexpr const char* PATH = "/org/freedesktop/Notifications";
constexpr const char* INTERFACE = "org.freedesktop.Notifications";

// Set by main before the object is registered; send_signal emits on it.
GDBusConnection* BUS = nullptr;
// Starts at 1 because a replaces_id of 0 means "a new notification", so 0 can't serve as an id.
guint32 NEXT_ID = 1;

// Strings, booleans and signed 32- and 64-bit integers keep their JSON type. Everything else
// becomes GVariant text with its type written out, so a byte hint of 1 arrives as the string "byte
// 0x01", not as a number.
json value_json(GVariant* value) {
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) return g_variant_get_string(value, nullptr);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) return bool(g_variant_get_boolean(value));
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT64)) return g_variant_get_int64(value);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) return g_variant_get_int32(value);
  gchar* printed = g_variant_print(value, TRUE);
  json out = std::string(printed);
  g_free(printed);
  return out;
}

json dict_json(GVariant* dict) {
  json out = json::object();
  GVariantIter iter;
  g_variant_iter_init(&iter, dict);
  const char* key = nullptr;
  GVariant* value = nullptr;
  // "&s" lends the key from the dictionary, while "v" hands over a new reference to the unwrapped
  // value, which is why only the value is released on each turn.
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    out[key] = value_json(value);
    g_variant_unref(value);
  }
  return out;
}

// Runs on the main loop that serve starts. Each branch must finish the invocation exactly once,
// since returning a value or an error also gives up the reference to it.
void server_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GVariant* params,
                 GDBusMethodInvocation* invocation, gpointer) {
  const std::string method = name;
  if (method == "GetCapabilities") {
    // "^as" reads up to the null pointer, so the list must end with one.
    const char* caps[] = {"actions", "body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else if (method == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "quillon", "1", "1.2"));
  } else if (method == "CloseNotification") {
    guint32 id = 0;
    g_variant_get(params, "(u)", &id);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    emit({{"event", "close"}, {"id", id}});
  } else if (method == "Notify") {
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    gint32 timeout = 0;
    GVariant* actions = nullptr;
    GVariant* hints = nullptr;
    // The "&s" texts point into params and need no freeing; "@as" and "@a{sv}" give new
    // references, released below.
    g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints, &timeout);
    // A replacement keeps its id and uses up no new one: replaces 7 returns 7, while two calls
    // with 0 on a fresh host return 1 and then 2.
    const guint32 id = replaces ? replaces : NEXT_ID++;
    json line = {{"event", "notify"},        {"id", id},           {"app_name", app}, {"replaces_id", replaces},
                 {"app_icon", icon},         {"summary", summary}, {"body", body},    {"actions", json::array()},
                 {"hints", dict_json(hints)}};
    gsize n = 0;
    // Only the array is ours. The strings still belong to actions, so they are copied into the
    // JSON before actions is released.
    const gchar** strings = g_variant_get_strv(actions, &n);
    for (gsize i = 0; i < n; ++i) line["actions"].push_back(strings[i]);
    g_free(strings);
    g_variant_unref(actions);
    g_variant_unref(hints);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    emit(line);
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", name);
  }
}

// Sends to every listener, as no destination is given, and consumes the floating args. The result
// is the command's single answer line.
json send_signal(const char* name, GVariant* args) {
  GError* error = nullptr;
  if (!g_dbus_connection_emit_signal(BUS, nullptr, PATH, INTERFACE, name, args, &error)) {
    json out = {{"error", error->message}};
    g_error_free(error);
    return out;
  }
  // Emitting only queues the signal; the flush waits until it is written out, so "ok" isn't
  // answered before then.
  g_dbus_connection_flush_sync(BUS, nullptr, nullptr);
  return {{"ok", true}};
}

// A field of the wrong JSON type throws, and serve turns that into the error answer. Missing
// fields take defaults: {"cmd":"closed","id":3} sends (3, 2).
json command(const json& request) {
  const std::string cmd = request.value("cmd", "");
  // The default's type makes this a guint32, as "u" in the variadic g_variant_new calls requires.
  const auto id = request.value("id", guint32(0));
  if (cmd == "invoke") {
    return send_signal("ActionInvoked", g_variant_new("(us)", id, request.value("action", "default").c_str()));
  }
  if (cmd == "closed") return send_signal("NotificationClosed", g_variant_new("(uu)", id, request.value("reason", 2U)));
  return {{"error", "unknown command " + cmd}};
}

void on_launcher_update(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                        gpointer) {
  // A signal's body is whatever its sender chose, unchecked by SERVER_XML, so another shape is
  // dropped here before unpacking.
  if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv})"))) return;
  const char* uri = nullptr;
  GVariant* props = nullptr;
  g_variant_get(params, "(&s@a{sv})", &uri, &props);
  emit({{"event", "launcher"}, {"app_uri", uri}, {"properties", dict_json(props)}});
  g_variant_unref(props);
}

}  // namespace

int main() {
  BUS = line_host::session_bus("notification_host");
  if (!BUS) return 1;
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(SERVER_XML, nullptr);
  static const GDBusInterfaceVTable vtable = {server_call, nullptr, nullptr, {}};
  // Registered before serve asks for the name, so a client that sees the name owned finds the
  // object already there.
  if (!g_dbus_connection_register_object(BUS, PATH, node->interfaces[0], &vtable, nullptr, nullptr, &error)) {
    std::fprintf(stderr, "notification_host: %s\n", error->message);
    return 1;
  }
  // The null sender and path accept updates from any launcher entry.
  g_dbus_connection_signal_subscribe(BUS, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NONE, on_launcher_update, nullptr, nullptr);
  // The bus name and the interface name are the same text, so INTERFACE serves as both.
  return line_host::serve(BUS, INTERFACE, command);
}

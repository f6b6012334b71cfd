// The badge as Unity's launcher API carries it, which the docks and task
// bars of most Linux desktops read: a signal on the session bus naming the
// application by its desktop file.
#include "shell/badge.h"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "shell/app.h"

namespace shell {
namespace {

struct Update {
  std::string uri, path;
  std::uint32_t count;
};

// Main thread only; the process's shared connection, once it is known.
GDBusConnection* BUS = nullptr;

void send(GDBusConnection* bus, const Update& update) {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&props, "{sv}", "count", g_variant_new_int64(update.count));
  g_variant_builder_add(&props, "{sv}", "count-visible", g_variant_new_boolean(update.count > 0));
  g_dbus_connection_emit_signal(bus, nullptr, update.path.c_str(), "com.canonical.Unity.LauncherEntry", "Update",
                                g_variant_new("(sa{sv})", update.uri.c_str(), &props), nullptr);
}

}  // namespace

void show_badge(const AppHandle& app, std::uint32_t count) {
  const std::string& id = app.config().identifier;
  std::string path = "/com/canonical/unity/launcherentry/";
  for (char c : id) path += (c == '.' || c == '-') ? '_' : c;
  auto update = std::make_unique<Update>(Update{"application://" + id + ".desktop", path, count});
  // Sending only queues the message: an update never waits on the bus.
  if (BUS) {
    send(BUS, *update);
    return;
  }
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Update> update(static_cast<Update*>(data));
        GDBusConnection* bus = g_bus_get_finish(result, nullptr);
        if (!bus) return;
        send(bus, *update);
        if (BUS) {
          g_object_unref(bus);
        } else {
          BUS = bus;
        }
      },
      update.release());
}

}  // namespace shell

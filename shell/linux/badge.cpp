// The badge as Unity's launcher API carries it, which the docks and task
// bars of most Linux desktops read: a signal on the session bus naming the
// application by its desktop file.
#include "shell/badge.h"

#include <gio/gio.h>

#include <string>

#include "shell/app.h"

namespace shell {

void show_badge(const AppHandle& app, std::uint32_t count) {
  struct Update {
    std::string uri, path;
    std::uint32_t count;
  };
  const std::string& id = app.config().identifier;
  std::string path = "/com/canonical/unity/launcherentry/";
  for (char c : id) path += (c == '.' || c == '-') ? '_' : c;
  // The bus is the process's shared one: after the first call this answers
  // at once, and an update never waits on anything.
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Update> update(static_cast<Update*>(data));
        GDBusConnection* bus = g_bus_get_finish(result, nullptr);
        if (!bus) return;
        GVariantBuilder props;
        g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&props, "{sv}", "count", g_variant_new_int64(update->count));
        g_variant_builder_add(&props, "{sv}", "count-visible", g_variant_new_boolean(update->count > 0));
        g_dbus_connection_emit_signal(bus, nullptr, update->path.c_str(), "com.canonical.Unity.LauncherEntry", "Update",
                                      g_variant_new("(sa{sv})", update->uri.c_str(), &props), nullptr);
        g_object_unref(bus);
      },
      new Update{"application://" + id + ".desktop", path, count});
}

}  // namespace shell

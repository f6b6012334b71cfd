#include "shell/gtk/appearance.h"

#include "shell/gtk/backend.h"

namespace shell {
namespace {

constexpr const char* PORTAL = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* SETTINGS = "org.freedesktop.portal.Settings";
constexpr const char* APPEARANCE = "org.freedesktop.appearance";
constexpr const char* COLOR_SCHEME = "color-scheme";
// A portal that is running answers at once; one that is not is not waited
// for, nor started, before the first window: the signal brings its word later.
constexpr int READ_TIMEOUT_MS = 250;

// GTK's own dark setting from before the portal's word, for "no preference".
gboolean own_prefer_dark = FALSE;

void apply(GVariant* value) {
  // Portals before version 2 of the interface wrap the value once more.
  g_autoptr(GVariant) inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) inner = g_variant_get_variant(inner);
  if (!g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) return;
  const guint32 scheme = g_variant_get_uint32(inner);  // 0 none, 1 prefer dark, 2 prefer light
  const gboolean dark = scheme == 1 ? TRUE : scheme == 2 ? FALSE : own_prefer_dark;
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  gboolean now = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &now, nullptr);
  if (now != dark) g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}

}  // namespace

void follow_desktop_color_scheme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &own_prefer_dark, nullptr);
  // Kept for the run: the subscription lasts only as long as the connection.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;
  g_dbus_connection_signal_subscribe(
      bus, PORTAL, SETTINGS, "SettingChanged", PORTAL_PATH, APPEARANCE, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters, gpointer) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
        const char *space = nullptr, *key = nullptr;
        g_autoptr(GVariant) value = nullptr;
        g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
        if (g_str_equal(space, APPEARANCE) && g_str_equal(key, COLOR_SCHEME)) apply(value);
      },
      nullptr, nullptr);
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, PORTAL, PORTAL_PATH, SETTINGS, "Read", g_variant_new("(ss)", APPEARANCE, COLOR_SCHEME),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, READ_TIMEOUT_MS, nullptr, nullptr);
  if (!reply) return;
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(reply, "(v)", &value);
  apply(value);
}

}  // namespace shell

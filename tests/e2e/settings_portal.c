/* A settings portal for the test desktop's bus: it owns
 * org.freedesktop.portal.Desktop and answers Read and ReadOne of
 * org.freedesktop.portal.Settings for org.freedesktop.appearance
 * color-scheme with the number it was given, as GNOME's and KDE's portals
 * do. Each line on standard input ("0", "1" or "2") is a new value, sent as
 * SettingChanged. It prints "settings_portal: ready" once it owns the name.
 *
 *   cc -o settings_portal settings_portal.c $(pkg-config --cflags --libs gio-2.0)
 *   settings_portal 1
 */
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>

static const char *XML =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
    "<property name='version' type='u' access='read'/>"
    "</interface></node>";

static guint32 scheme;
static GDBusConnection *bus;

static void call(GDBusConnection *c, const char *sender, const char *path, const char *iface, const char *method,
                 GVariant *params, GDBusMethodInvocation *inv, gpointer data) {
  const char *space, *key;
  g_variant_get(params, "(&s&s)", &space, &key);
  if (!g_str_equal(space, "org.freedesktop.appearance") || !g_str_equal(key, "color-scheme")) {
    g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.portal.Error.NotFound", "no such setting");
    return;
  }
  GVariant *value = g_variant_new_uint32(scheme);
  /* Read wraps the value once more, as version 1 of the interface did. */
  if (g_str_equal(method, "Read")) value = g_variant_new_variant(value);
  g_dbus_method_invocation_return_value(inv, g_variant_new("(v)", value));
}

static GVariant *property(GDBusConnection *c, const char *sender, const char *path, const char *iface, const char *name,
                          GError **error, gpointer data) {
  return g_variant_new_uint32(2);
}

static gboolean line_in(GIOChannel *in, GIOCondition cond, gpointer data) {
  char *line = NULL;
  if (g_io_channel_read_line(in, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) exit(0);
  scheme = (guint32)atoi(line);
  g_free(line);
  g_dbus_connection_emit_signal(
      bus, NULL, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
      g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(scheme)), NULL);
  g_dbus_connection_flush_sync(bus, NULL, NULL);
  printf("settings_portal: now %u\n", scheme);
  fflush(stdout);
  return TRUE;
}

static void owned(GDBusConnection *c, const char *name, gpointer data) {
  printf("settings_portal: ready\n");
  fflush(stdout);
}

int main(int argc, char **argv) {
  scheme = argc > 1 ? (guint32)atoi(argv[1]) : 0;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
  if (!bus) return 1;
  GDBusNodeInfo *info = g_dbus_node_info_new_for_xml(XML, NULL);
  static const GDBusInterfaceVTable vtable = {call, property, NULL};
  g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", info->interfaces[0], &vtable, NULL, NULL,
                                    NULL);
  g_bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE, owned, NULL, NULL,
                               NULL);
  g_io_add_watch(g_io_channel_unix_new(0), G_IO_IN | G_IO_HUP, line_in, NULL);
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}

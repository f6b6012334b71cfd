// What the end-to-end tests' D-Bus hosts share: they speak one JSON object a
// line, unprompted lines ("event") on stdout as they happen and exactly one
// answer line for each command on stdin, and run until their input ends.
#pragma once

#include <gio/gio.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

namespace line_host {

using nlohmann::json;
using Command = json (*)(const json&);

inline void emit(const json& line) { std::cout << line.dump() << std::endl; }

// Owns `name` on `bus` ({"event":"ready"} once it does; the host ends if it
// cannot) and answers every line of input with `command` until input ends.
inline int serve(GDBusConnection* bus, const char* name, Command command) {
  static GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  static Command answer = command;
  static std::string owned = name;
  g_bus_own_name_on_connection(
      bus, name, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      [](GDBusConnection*, const gchar*, gpointer) {
        emit({{"event", "ready"}});
      },
      [](GDBusConnection*, const gchar*, gpointer) {
        std::fprintf(stderr, "cannot own %s\n", owned.c_str());
        g_main_loop_quit(loop);
      },
      nullptr, nullptr);
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(
      input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](GIOChannel* channel, GIOCondition, gpointer) -> gboolean {
        gchar* line = nullptr;
        gsize length = 0;
        GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
        if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
          g_main_loop_quit(loop);
          return G_SOURCE_REMOVE;
        }
        if (status == G_IO_STATUS_NORMAL && line) {
          try {
            emit(answer(json::parse(line)));
          } catch (const std::exception& e) {
            emit({{"error", std::string("bad command: ") + e.what()}});
          }
        }
        g_free(line);
        return G_SOURCE_CONTINUE;
      },
      nullptr);
  g_main_loop_run(loop);
  return 0;
}

// The session bus the test desktop gives, or null after saying why not.
inline GDBusConnection* session_bus(const char* host) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "%s: no session bus: %s\n", host, error->message);
    g_error_free(error);
  }
  return bus;
}

}  // namespace line_host

/*
 * Registers a handler for each "tray" operation that fails with "pending".
 */
#include "shell/gtk/page_bridge.h"
namespace shell::bridge {
void add_tray_operations(Host&, Handlers& h) {
  for (const auto& op : operations())
    if (op.group == "tray") h[std::string(op.name)] = [](Call call) { call.reply.fail("pending"); };
}
}

#include "shell/gtk/page_bridge.h"
namespace shell::bridge {
void add_menu_operations(Host&, Handlers& h) {
  for (const auto& op : operations())
    if (op.group == "menu") h[std::string(op.name)] = [](Call call) { call.reply.fail("pending"); };
}
}

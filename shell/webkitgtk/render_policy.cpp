#include "shell/webkitgtk/render_policy.h"

#include <dirent.h>
#include <unistd.h>
#include <webkit.h>

#include <cstring>

namespace shell {

bool has_usable_render_node(const std::string& dri_dir) {
  DIR* dir = opendir(dri_dir.c_str());
  if (!dir) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, "renderD", 7) != 0) continue;
    // A node the user may not open is as good as none: GL falls back to
    // software all the same.
    if (access((dri_dir + "/" + entry->d_name).c_str(), R_OK | W_OK) == 0) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

void apply_render_policy(WebKitWebView* view) {
  // Where a render node exists the engine's own default (accelerated) stands.
  if (has_usable_render_node()) return;
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace shell

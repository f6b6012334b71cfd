#include "app/main_window.h"

#include "app/embedded.h"
#include "app/navigation.h"
#include "app/update_check.h"

namespace quillon {

std::string version_script(const shell::SemVer& version) {
  return "window.__QL_APP_VERSION__='" + version.str() + "';";
}

shell::Result<void> create_main_window(const shell::AppHandle& app) {
  shell::WindowSpec spec;
  spec.label = MAIN_WINDOW_LABEL;
  spec.title = "Quillon";
  spec.width = 1442;
  spec.height = 902;
  spec.min_width = 1200;
  spec.min_height = 760;
  spec.resizable = true;
  spec.centred = true;
  spec.url = std::string(APP_ORIGIN) + "/splash.html";
  spec.init_scripts = {
      {version_script(app.config().package.version), true},
      {std::string(embedded::PAGE_SCRIPT), true},
  };
  spec.on_page_load = [](const shell::Window& window, shell::PageLoad kind, const shell::Url& url) {
    update_check_trigger(window, kind, url);
  };
  spec.on_navigation = [policy_app = app](const shell::Url& url) { return navigation_policy(policy_app, url); };
  auto window = app.create_window(std::move(spec));
  if (!window) return window.error();
  return {};
}

}  // namespace quillon

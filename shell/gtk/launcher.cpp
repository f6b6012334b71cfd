#include <gio/gio.h>

#include "shell/app_core.h"
#include "shell/launcher.h"

namespace shell {
namespace {

class GioLauncher final : public Launcher {
 public:
  Result<void> open_url(std::string_view url) override {
    const std::string text(url);
    GError* error = nullptr;
    // GIO picks the user's default handler for the scheme and starts it
    // directly, with the URL as one argument: no shell ever sees it.
    if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) {
      std::string message = error ? error->message : "cannot open the URL";
      if (error) g_error_free(error);
      return make_error(message);
    }
    return {};
  }
};

class LauncherPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "launcher"; }
  Result<void> init(const AppHandle& app) override {
    app.core().launcher = &launcher_;
    return {};
  }

 private:
  GioLauncher launcher_;
};

}  // namespace

std::unique_ptr<Plugin> launcher_plugin() { return std::make_unique<LauncherPlugin>(); }

}  // namespace shell

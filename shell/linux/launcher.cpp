#include "shell/launcher.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "shell/app.h"
#include "shell/app_core.h"
#include "shell/linux/gobject_ptr.h"
#include "shell/linux/private_files.h"

namespace shell {
namespace {

// The client runs with an owner-only umask for the engine's sake (see
// private_files.cpp). The program we start is the user's own and gets the user's
// mask back: a browser started here may run for days, and every file it
// wrote (downloads included) would otherwise be private.
bool launch_default_for_uri(const char* uri, GError** error) {
  g_autofree char* scheme = g_uri_parse_scheme(uri);
  GObjectPtr<GAppInfo> app(scheme ? g_app_info_get_default_for_uri_scheme(scheme) : nullptr);
  if (!app || !G_IS_DESKTOP_APP_INFO(app.get())) return g_app_info_launch_default_for_uri(uri, nullptr, error);
  GList uris{const_cast<char*>(uri), nullptr, nullptr};
  return g_desktop_app_info_launch_uris_as_manager(
      G_DESKTOP_APP_INFO(app.get()), &uris, nullptr, G_SPAWN_SEARCH_PATH, [](gpointer) { restore_user_umask(); },
      nullptr, nullptr, nullptr, error);
}

class GioLauncher final : public Launcher {
 public:
  Result<void> open_url(std::string_view url) override {
    const std::string text(url);
    GError* error = nullptr;
    // GIO picks the user's default handler for the scheme and starts it
    // directly, with the URL as one argument: no shell ever sees it.
    if (!launch_default_for_uri(text.c_str(), &error)) {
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

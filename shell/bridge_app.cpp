// Page operations about the application itself and the launcher.
#include "shell/app.h"
#include "shell/badge.h"
#include "shell/bridge_host.h"
#include "shell/installation.h"

namespace shell::bridge {
namespace {

// The shell's own version, which pages read as the platform's version.
constexpr const char* SHELL_VERSION = "1.0.0";

}  // namespace

void add_app_operations(Host& host, Handlers& h) {
  const Config& config = host.core.config;
  h["app.name"] = [&config](Call call) { call.reply.ok(config.package.product_name); };
  h["app.version"] = [&config](Call call) { call.reply.ok(config.package.version.str()); };
  h["app.identifier"] = [&config](Call call) { call.reply.ok(config.identifier); };
  h["app.bundle_type"] = [&config](Call call) {
    const auto type = bundle_type(config);
    call.reply.ok(type ? Json(*type) : Json(nullptr));
  };
  h["app.platform_version"] = [](Call call) { call.reply.ok(SHELL_VERSION); };
  h["app.supports_multiple_windows"] = [](Call call) { call.reply.ok(true); };

  h["app.set_badge"] = [&host](Call call) {
    auto count = badge_count(call.args["count"].get<std::int64_t>());
    if (!count) {
      call.reply.fail("\"app.set_badge\": " + count.error().message);
      return;
    }
    const AppHandle app(host.core.shared_from_this());
    show_badge(app, *count);
    if (host.core.config.on_badge) host.core.config.on_badge(app, *count);
    call.reply.ok();
  };

  // Granted, and always refused: the rule attaches no URL scope to it, and
  // a launch with no scope opens nothing.
  h["launcher.open_url"] = [](Call call) {
    call.reply.fail("\"launcher.open_url\": the URL is outside every scope this page may open");
  };
}

}  // namespace shell::bridge

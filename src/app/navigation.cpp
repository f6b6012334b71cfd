#include "app/navigation.h"

#include "app/site.h"
#include "shell/launcher.h"

namespace quillon {

std::vector<std::string> stay_hosts() {
  // Our local content has a scheme of its own, so there is no platform
  // content host under http to allow here.
  return {"localhost", "asset.localhost", std::string(SITE_HOST)};
}

Route route_for(const shell::Url& url) {
  const std::string& scheme = url.scheme();
  if (scheme != "http" && scheme != "https") return Route::Stay;
  for (const auto& host : stay_hosts()) {
    if (url.host() == host) return Route::Stay;
  }
  return Route::External;
}

bool navigation_policy(const shell::AppHandle& app, const shell::Url& url) {
  if (route_for(url) == Route::Stay) return true;
  app.spawn([app, text = url.str()] {
    // Whatever the launcher answers, there is nothing to do about it.
    (void)app.launcher().open_url(text);
  });
  return false;
}

}  // namespace quillon

#include "app/client_config.h"

#include "app/embedded.h"
#include "app/site.h"
#include "shell/url.h"

namespace quillon {

std::string check_site_origin(std::string_view origin) {
  if (!origin.starts_with(SITE_SCHEME_PREFIX)) return "the site origin must use https";
  const auto host = origin.substr(SITE_SCHEME_PREFIX.size());
  if (host.empty()) return "the site origin has no host";
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return "the site origin must be scheme and lower-case host only (no port, path or user)";
  }
  const auto parsed = shell::Url::from_serialised(std::string(origin) + "/");
  if (!parsed || parsed->host() != std::string(host)) return "the site origin does not parse";
  return {};
}

shell::Result<shell::Config> make_config() {
  if (auto problem = check_site_origin(SITE_ORIGIN); !problem.empty()) {
    return shell::make_error(problem + ": \"" + std::string(SITE_ORIGIN) + "\"");
  }
  auto version = shell::SemVer::parse(VERSION);
  if (!version) return version.error();

  shell::Config config;
  config.package = {PRODUCT_NAME, *version, {}, "Quillon desktop client", "quillon-desktop"};
  config.identifier = IDENTIFIER;
  config.pages = embedded::PAGES;
  config.default_window_icon = embedded::WINDOW_ICON;
  config.default_window_icon_sizes = embedded::WINDOW_ICON_SIZES;
  config.global_page_api = true;
  auto access = shell::AccessRule::resolve(
      {"main", true, std::string(SITE_ORIGIN) + "/*", {PAGE_PERMISSIONS.begin(), PAGE_PERMISSIONS.end()}});
  if (!access) return access.error();
  config.access = std::move(access).value();
  config.notification_origin = std::string(SITE_ORIGIN);
  config.trusted_certificate_pem = std::string(embedded::TRUSTED_CERTIFICATE);
  config.trusted_certificate_host = std::string(SITE_HOST);
  return config;
}

}  // namespace quillon

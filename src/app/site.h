// The one HTTPS origin whose pages the main window shows, fixed at build time.
#pragma once

#include <string>
#include <string_view>

#include "app/build_info.h"

namespace quillon {

inline constexpr std::string_view SITE_ORIGIN = QUILLON_SITE_ORIGIN;
inline constexpr std::string_view SITE_SCHEME_PREFIX = "https://";
// Valid once check_site_origin() has accepted SITE_ORIGIN (at start-up).
inline constexpr std::string_view SITE_HOST = SITE_ORIGIN.substr(SITE_SCHEME_PREFIX.size());

inline std::string site_root_url() { return std::string(SITE_ORIGIN) + "/"; }

// Empty if `origin` is an https origin with a lower-case host and the
// default port; otherwise what is wrong with it.
std::string check_site_origin(std::string_view origin);

}  // namespace quillon

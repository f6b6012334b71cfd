// Which navigations stay in the window. Pages of the site, local hosts and
// every scheme that is not http(s) load in the window; any other web address
// goes to the user's default browser and the window stays where it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/local_content.h"
#include "shell/url.h"

namespace quillon {

// The application origin of the embedded pages, as the platform serves them.
inline constexpr std::string_view APP_ORIGIN = shell::LOCAL_ORIGIN;

enum class Route { Stay, External };

// The hosts whose web pages stay in the window, whatever their port.
std::vector<std::string> stay_hosts();

// The rules alone: pure, for any parsed URL.
Route route_for(const shell::Url& url);

// The hook the main window asks: Stay → true; External → a launcher task is
// started for the URL and the answer is false at once.
bool navigation_policy(const shell::AppHandle& app, const shell::Url& url);

}  // namespace quillon

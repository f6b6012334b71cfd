// Internal to the GTK backend: where the engine keeps what it stores for the
// site. See site_data.cpp for the reasoning, private_files.h for who may read it.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/linux/private_files.h"

namespace shell {

// A data manager whose stores all live in the application's own folders,
// `$XDG_DATA_HOME/<identifier>` and `$XDG_CACHE_HOME/<identifier>`, made
// owner-only, with cookies kept from run to run. The caller owns the result.
WebKitWebsiteDataManager* new_site_data_manager(const std::string& identifier);

}  // namespace shell

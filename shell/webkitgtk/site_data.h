// Internal to the GTK backend: where the engine keeps what it stores for the
// site. See site_data.cpp for the reasoning, private_files.h for who may read it.
#pragma once

#include <webkit.h>

#include <string>

#include "shell/linux/private_files.h"

namespace shell {

// A network session (4.1: a data manager) whose stores all live in the application's own folders,
// `$XDG_DATA_HOME/<identifier>` and `$XDG_CACHE_HOME/<identifier>`, made
// owner-only, with cookies kept from run to run; when the engine cannot use
// those folders, one that keeps everything in memory for the run, having said
// on stderr which path is wrong. The caller owns the result.
#if SHELL_WEBKIT_6
WebKitNetworkSession* new_network_session(const std::string& identifier);
#else
WebKitWebsiteDataManager* new_site_data_manager(const std::string& identifier);
#endif

}  // namespace shell

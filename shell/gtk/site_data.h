// Internal to the GTK backend: where the engine keeps what it stores for the
// site, and who may read it. See site_data.cpp for the reasoning.
#pragma once

#include <sys/types.h>
#include <webkit2/webkit2.h>

#include <string>

namespace shell {

// Makes every file the process and its engine children create from now on
// owner-only, and remembers the user's own mask. Called once, early in the
// build, before any file or child process exists.
void keep_files_private();

// The file-creation mask the user started us with. Programs the client
// starts for the user (the default browser) get it back, and so should any
// file handed to the user to keep.
mode_t user_umask();

// Gives a child process started for the user its own mask back. Safe to call
// between fork and exec.
void restore_user_umask();

// A data manager whose stores all live in the application's own folders,
// `$XDG_DATA_HOME/<identifier>` and `$XDG_CACHE_HOME/<identifier>`, made
// owner-only, with cookies kept from run to run. The caller owns the result.
WebKitWebsiteDataManager* new_site_data_manager(const std::string& identifier);

}  // namespace shell

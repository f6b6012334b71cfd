// Internal to the Linux backends: files only the user may read. See
// private_files.cpp for the reasoning.
#pragma once

#include <sys/types.h>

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

// `base`/`identifier` (base being $XDG_DATA_HOME or $XDG_CACHE_HOME),
// created owner-only, or tightened when an older version left it open.
// Failure is not fatal: the path is returned all the same.
std::string private_app_dir(const char* base, const std::string& identifier);

}  // namespace shell

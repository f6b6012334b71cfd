// Internal to the Linux backends: files only the user may read. See
// private_files.cpp for the reasoning.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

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

// `base`/`identifier` (base being $XDG_DATA_HOME, $XDG_CACHE_HOME or
// $XDG_STATE_HOME), created owner-only, or tightened when an older version
// left it open.
// Failure is not fatal: the path is returned all the same.
std::string private_app_dir(const char* base, const std::string& identifier);

// A small file the client keeps for itself between runs, `name` in
// $XDG_STATE_HOME/`identifier` (the user's state folder: neither settings
// nor data worth a backup), at this path. Reading: nothing when there is
// no such file; an error when it is not a regular file, cannot be read or
// holds more than `max_bytes`.
std::string state_file_path(const std::string& identifier, const std::string& name);
Result<std::optional<std::string>> read_state_file(const std::string& identifier, const std::string& name,
                                                   std::size_t max_bytes);
// Writing replaces the file whole or not at all, even across a power cut:
// a temporary file beside it, flushed to the disk, renamed over it. The
// folder is created owner-only, the file 0600.
Result<void> write_state_file(const std::string& identifier, const std::string& name, std::string_view contents);

}  // namespace shell

// Who may read what the client and its engine store.
//
// Design note.
//
// Who may read it. GNOME Web keeps its profile in one folder closed to other
// users (it leaves the group in); ours are created 0700, as the XDG
// base-directory rules ask of private data, which alone keeps other users out.
// The files must not be readable by them either, whoever copies or
// re-permissions the tree later. The engine's files are written by its network
// process, a child that creates files all through the run (cache entries,
// SQLite journals) and may be started again at any time if it dies; fixing
// modes after the fact cannot keep up with that, and only a mask inherited by
// that child reaches every file. So the client runs with umask 077 from the
// moment it is built, before the engine exists. The user's own mask is kept: a
// program we start for the user (the default browser, which may stay running
// long after) is the user's, not ours, and gets it back. A folder left by an
// older version with looser modes is tightened once, when found.
#include "shell/linux/private_files.h"

#include <ftw.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {
namespace {

// Written once on the main thread before any other thread reads it; a plain
// value so that restore_user_umask() stays async-signal-safe.
mode_t USER_UMASK = 022;
bool FILES_PRIVATE = false;

int tighten_entry(const char* path, const struct stat* st, int type, FTW*) {
  if (type == FTW_SL || st->st_uid != ::geteuid()) return 0;
  if ((st->st_mode & 077) != 0) ::chmod(path, st->st_mode & 07700);
  return 0;
}

// Creates `dir` (and missing parents) owner-only, or takes over a folder an
// older version left open to others. Failure is not fatal: the engine then
// runs without keeping data, as a browser on a read-only home does.
void ensure_private_dir(const std::string& dir) {
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return;
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
  if ((st.st_mode & 077) == 0) return;
  // Symbolic links inside are never followed: what they point at is not ours
  // to change. The folder itself may be one (moved to another disk).
  ::nftw(dir.c_str(), tighten_entry, 16, FTW_PHYS);
  ::chmod(dir.c_str(), 0700);
}

}  // namespace

std::string private_app_dir(const char* base, const std::string& identifier) {
  g_autofree char* path = g_build_filename(base, identifier.c_str(), nullptr);
  ensure_private_dir(path);
  return path;
}

void keep_files_private() {
  if (FILES_PRIVATE) return;
  USER_UMASK = ::umask(077);
  FILES_PRIVATE = true;
}

mode_t user_umask() { return USER_UMASK; }

void restore_user_umask() {
  if (FILES_PRIVATE) ::umask(USER_UMASK);
}

}  // namespace shell

// What the web view stores for the site, where, and who may read it.
//
// Design note.
//
// Where. The engine derives every store it has (cookies, local storage,
// IndexedDB, service workers, Cache API, media keys, the HTTP cache, HSTS)
// from two base folders, and we name both: `$XDG_DATA_HOME/<id>` for what
// must last and `$XDG_CACHE_HOME/<id>` for what may be thrown away. Nothing
// goes to /tmp or to the engine's shared default folders, and the native
// update check has its own HTTPS client, which shares no cookie, connection
// or cache with the web view.
//
// Cookies. By default the engine keeps them in memory only, which logs the
// user out at every start. They go into the engine's SQLite store in the
// data folder instead, beside the other stores, with the engine's accept
// policy left as it is. Session cookies are never written there, so they
// end with the run, as in any browser. The store commits each change on its
// own (autocommit, rollback journal), from the network process, at the
// moment the cookie is set: a cookie is in the file before the page that set
// it can tell anyone, so it outlives a crash of the client, or of the network
// process itself. Local storage and IndexedDB are written by the same
// process, which flushes them when its connection to us closes, however we
// end.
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
#include "shell/gtk/site_data.h"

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

std::string app_dir(const char* base, const std::string& identifier) {
  g_autofree char* path = g_build_filename(base, identifier.c_str(), nullptr);
  return path;
}

}  // namespace

void keep_files_private() {
  if (FILES_PRIVATE) return;
  USER_UMASK = ::umask(077);
  FILES_PRIVATE = true;
}

mode_t user_umask() { return USER_UMASK; }

void restore_user_umask() {
  if (FILES_PRIVATE) ::umask(USER_UMASK);
}

WebKitWebsiteDataManager* new_site_data_manager(const std::string& identifier) {
  const std::string data = app_dir(g_get_user_data_dir(), identifier);
  const std::string cache = app_dir(g_get_user_cache_dir(), identifier);
  ensure_private_dir(data);
  ensure_private_dir(cache);
  auto* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                  cache.c_str(), nullptr);
  g_autofree char* cookies = g_build_filename(data.c_str(), "cookies.sqlite", nullptr);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager), cookies,
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return manager;
}

}  // namespace shell

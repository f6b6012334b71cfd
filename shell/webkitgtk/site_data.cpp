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
// Folders it cannot use. A home is sometimes not what we expect: a file
// where a folder goes (left by hand, by a backup tool, by another program of
// the same name), a read-only or foreign folder, a home under /var/tmp. The
// engine would give up on such a folder at the worst moment: its web-process
// sandbox binds the folders it writes (the media keys under the data
// folder) and aborts the client when bubblewrap cannot, and bubblewrap
// replaces /var/tmp with a link of its own, so nothing under it can be
// bound. Losing the window for that is worse than losing what the site
// keeps, so each folder is checked before the engine sees it, and when one
// is unusable the whole run keeps the site's data in memory (an ephemeral
// store: a login lasts until quit, as in a private window) and says once
// which path is wrong and why. Nothing at that path is touched: a file
// there may be the user's. Half the stores on disk and half in memory would
// be worse than either: the site would find its cookies without the local
// storage that goes with them.
//
// Who may read it: see private_files.cpp.
#include "shell/webkitgtk/site_data.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell/webkitgtk/web_process_sandbox.h"

namespace shell {

namespace {

// Why the engine cannot keep its files in `dir`; empty when it can.
std::string unusable_folder(const std::string& dir) {
  struct stat st {};
  // Made before, when it could be; trying again tells why it could not.
  if (::stat(dir.c_str(), &st) != 0 && g_mkdir_with_parents(dir.c_str(), 0700) != 0)
    return std::string("cannot be made: ") + std::strerror(errno);
  if (::stat(dir.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "not a folder";
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return std::string("not writable: ") + std::strerror(errno);
  if (beyond_web_process_sandbox(dir)) return "under /var/tmp, which the engine's sandbox cannot share";
  return {};
}

// Makes the folders the engine will write and says whether it can: the
// data and cache folders, and the data folder's entry that the web
// process's sandbox binds. The first that is wrong is told on stderr.
bool usable_folders(const std::string& data, const std::string& cache) {
  const std::string media_keys = data + "/mediakeys";
  for (const std::string* dir : {&data, &media_keys, &cache}) {
    if (dir == &media_keys) ::mkdir(media_keys.c_str(), 0700);
    const std::string why = unusable_folder(*dir);
    if (why.empty()) continue;
    std::fprintf(stderr, "%s: %s; the site's data is kept in memory until quit\n", dir->c_str(), why.c_str());
    return false;
  }
  return true;
}

void keep_cookies(WebKitCookieManager* cookies, const std::string& data) {
  g_autofree char* file = g_build_filename(data.c_str(), "cookies.sqlite", nullptr);
  webkit_cookie_manager_set_persistent_storage(cookies, file, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

}  // namespace

#if SHELL_WEBKIT_6
WebKitNetworkSession* new_network_session(const std::string& identifier) {
  const std::string data = private_app_dir(g_get_user_data_dir(), identifier);
  const std::string cache = private_app_dir(g_get_user_cache_dir(), identifier);
  if (!usable_folders(data, cache)) return webkit_network_session_new_ephemeral();
  auto* session = webkit_network_session_new(data.c_str(), cache.c_str());
  keep_cookies(webkit_network_session_get_cookie_manager(session), data);
  return session;
}
#else
WebKitWebsiteDataManager* new_site_data_manager(const std::string& identifier) {
  const std::string data = private_app_dir(g_get_user_data_dir(), identifier);
  const std::string cache = private_app_dir(g_get_user_cache_dir(), identifier);
  if (!usable_folders(data, cache)) return webkit_website_data_manager_new_ephemeral();
  auto* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                  cache.c_str(), nullptr);
  keep_cookies(webkit_website_data_manager_get_cookie_manager(manager), data);
  return manager;
}
#endif

}  // namespace shell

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
// Who may read it: see private_files.cpp.
#include "shell/webkit/site_data.h"

#include <glib.h>

namespace shell {

namespace {

void keep_cookies(WebKitCookieManager* cookies, const std::string& data) {
  g_autofree char* file = g_build_filename(data.c_str(), "cookies.sqlite", nullptr);
  webkit_cookie_manager_set_persistent_storage(cookies, file, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

}  // namespace

#if SHELL_WEBKIT_6
WebKitNetworkSession* new_network_session(const std::string& identifier) {
  const std::string data = private_app_dir(g_get_user_data_dir(), identifier);
  const std::string cache = private_app_dir(g_get_user_cache_dir(), identifier);
  auto* session = webkit_network_session_new(data.c_str(), cache.c_str());
  keep_cookies(webkit_network_session_get_cookie_manager(session), data);
  return session;
}
#else
WebKitWebsiteDataManager* new_site_data_manager(const std::string& identifier) {
  const std::string data = private_app_dir(g_get_user_data_dir(), identifier);
  const std::string cache = private_app_dir(g_get_user_cache_dir(), identifier);
  auto* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                  cache.c_str(), nullptr);
  keep_cookies(webkit_website_data_manager_get_cookie_manager(manager), data);
  return manager;
}
#endif

}  // namespace shell

// The engine's web processes in a sandbox of their own.
//
// Design note.
//
// Why. The web process parses and runs whatever the site serves and whatever
// the site embeds; a flaw in it must not hand over the user's files. WebKit
// can start each web process under bubblewrap, in namespaces of its own
// (mount, PID, IPC, network, user where allowed) with a seccomp filter, and
// hand it the session bus through xdg-dbus-proxy, which lets through only
// the few names the engine needs (accessibility, portals). WebKitGTK 6.0
// always does; 4.1 does when asked, which is what we do. Both backends then
// run the same sandbox, and the page cannot tell them apart.
//
// What the web process sees. WebKit's own profile: the system's folders
// read-only, fonts and their configuration read-only, the display's socket,
// the session services it talks to through the runtime folder (dconf,
// PulseAudio), and of the user's home only the data folders the web
// process writes itself (its media keys, under our data folder). We add no
// path: the stores that last (cookies, local storage, IndexedDB, caches)
// and every download are written by the network process, which the engine
// runs outside the sandbox because it speaks to the network and the disk
// for the pages; so the Downloads folder and the rest of the data folder
// stay out of the web process's sight. A file the user picks for an upload
// still reaches the page: choosing it is what shares it.
//
// What it costs. bench/README.md has the figures, measured beside the same
// client without the sandbox in one run.
//
// What can stop it. bubblewrap and xdg-dbus-proxy are the package's
// dependencies; without them, or when bubblewrap cannot make its namespaces,
// the engine aborts the client, as it would abort any other WebKit program:
// a sandbox that quietly turns itself off is none. What the environment
// gets wrong by itself is mended before the engine starts instead:
// - a session bus address naming a socket that is not there makes the proxy
//   fail to start, so it is emptied (see below);
// - the engine keeps the proxy's sockets in the session's runtime folder,
//   which is the cache folder when the session names none; in a home under
//   /var/tmp, which bubblewrap replaces with a link, the proxy cannot start,
//   so the client names a runtime folder of its own (below);
// - folders the sandbox cannot bind are never handed to the engine
//   (site_data.cpp).
#include "shell/webkitgtk/web_process_sandbox.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace shell {

namespace {

// Whether a D-Bus server address can lead anywhere: any entry but a Unix
// socket path might; a socket path must exist.
bool bus_address_may_lead_somewhere(std::string_view address) {
  while (!address.empty()) {
    const auto end = address.find(';');
    std::string_view entry = address.substr(0, end);
    address = end == std::string_view::npos ? std::string_view() : address.substr(end + 1);
    if (entry.empty()) continue;
    if (!entry.starts_with("unix:")) return true;
    const auto at = entry.find("path=");
    if (at == std::string_view::npos || (at != 5 && entry[at - 1] != ',')) return true;
    const std::string path(entry.substr(at + 5, entry.find(',', at) - (at + 5)));
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return true;
  }
  return false;
}

constexpr std::string_view SANDBOX_LINKED = "/var/tmp";

// A runtime folder for a session that names none, where the sandbox can
// bind it: one per user in /tmp, taken again at each start so that none pile
// up. /tmp is shared, so the folder must be a real folder of ours, closed to
// others; when another user holds the name, a fresh one is made instead.
std::string own_runtime_folder(const std::string& identifier) {
  std::string dir = "/tmp/" + identifier + "-runtime-" + std::to_string(::getuid());
  ::mkdir(dir.c_str(), 0700);
  struct stat st {};
  if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0)
    return dir;
  std::string fresh = "/tmp/" + identifier + "-runtime-XXXXXX";
  if (::mkdtemp(fresh.data())) return fresh;
  return {};
}

// GLib falls back to the cache folder for the runtime folder when the
// session names none; under /var/tmp the engine's D-Bus proxy could not
// start there. A runtime folder the session does name is left alone: the
// display's and the sound server's sockets are found through it.
void keep_runtime_folder_in_reach(const std::string& identifier) {
  const char* named = g_getenv("XDG_RUNTIME_DIR");
  if ((named && *named) || !beyond_web_process_sandbox(g_get_user_cache_dir())) return;
  const std::string dir = own_runtime_folder(identifier);
  if (!dir.empty()) g_setenv("XDG_RUNTIME_DIR", dir.c_str(), TRUE);
}

}  // namespace

bool beyond_web_process_sandbox(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  const std::string_view resolved = real ? real.get() : path.c_str();
  return resolved.starts_with(SANDBOX_LINKED) &&
         (resolved.size() == SANDBOX_LINKED.size() || resolved[SANDBOX_LINKED.size()] == '/');
}

// The engine hands its sandboxed web processes the session bus through a
// proxy that bind-mounts the bus's socket; when the address names a socket
// that is not there, the proxy cannot start and the engine aborts the whole
// process. Without a bus the client runs without its tray, so an address
// that leads nowhere is emptied before the engine or any thread reads it:
// the engine then proxies nothing, and GLib still finds no bus (an unset
// address would send it looking for the default one).
void prepare_web_process_sandbox(const std::string& identifier) {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && !bus_address_may_lead_somewhere(address)) g_setenv("DBUS_SESSION_BUS_ADDRESS", "", TRUE);
  keep_runtime_folder_in_reach(identifier);
}

void sandbox_web_processes([[maybe_unused]] WebKitWebContext* context) {
#if !SHELL_WEBKIT_6
  webkit_web_context_set_sandbox_enabled(context, TRUE);
#endif
}

}  // namespace shell

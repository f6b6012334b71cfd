// Where things are on a freedesktop system: GLib reads the XDG base and user
// directories the way every other desktop program does.
#include "shell/installation.h"

#include <glib.h>

namespace shell {
namespace {

// The directory of the running executable, taken from the /proc link so that neither argv[0] nor
// the working directory matters; empty when the link cannot be read.
std::string exe_dir() {
  g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return {};
  g_autofree char* dir = g_path_get_dirname(exe);
  return dir;
}

// GLib returns null for a user directory that is not configured. The empty string passes that on
// as a known name with no directory, where nullopt would mean an unknown name.
std::string special(GUserDirectory which) {
  const char* dir = g_get_user_special_dir(which);
  return dir ? dir : "";
}

}  // namespace

// Installed from a Debian package: the executable lives under /usr and dpkg
// lists the package. Nothing else that this platform could name applies.
std::optional<std::string> bundle_type(const Config& config) {
  g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
  // A copy run from a home directory or a build tree stops here, even when the package is
  // installed as well.
  if (!exe || !g_str_has_prefix(exe, "/usr/")) return std::nullopt;
  const std::string list = "/var/lib/dpkg/info/" + config.package.package_name + ".list";
  if (!g_file_test(list.c_str(), G_FILE_TEST_IS_REGULAR)) return std::nullopt;
  return "deb";
}

std::optional<std::string> well_known_directory(std::string_view name, const Config& config) {
  const std::string id = config.identifier;
  const std::string data = g_get_user_data_dir(), cache = g_get_user_cache_dir(), conf = g_get_user_config_dir();
  if (name == "audio") return special(G_USER_DIRECTORY_MUSIC);
  if (name == "cache") return cache;
  if (name == "config") return conf;
  if (name == "data" || name == "local_data") return data;
  if (name == "desktop") return special(G_USER_DIRECTORY_DESKTOP);
  if (name == "document") return special(G_USER_DIRECTORY_DOCUMENTS);
  if (name == "download") return special(G_USER_DIRECTORY_DOWNLOAD);
  if (name == "executable") {
    // GLib has no call for this directory, so the variable is read here; set but empty, it counts
    // as unset and gives way to .local/bin under the home directory.
    const char* bin = g_getenv("XDG_BIN_HOME");
    return bin && *bin ? std::string(bin) : std::string(g_get_home_dir()) + "/.local/bin";
  }
  if (name == "font") return data + "/fonts";
  if (name == "home") return std::string(g_get_home_dir());
  if (name == "picture") return special(G_USER_DIRECTORY_PICTURES);
  if (name == "public") return special(G_USER_DIRECTORY_PUBLIC_SHARE);
  if (name == "runtime") return std::string(g_get_user_runtime_dir());
  if (name == "template") return special(G_USER_DIRECTORY_TEMPLATES);
  if (name == "video") return special(G_USER_DIRECTORY_VIDEOS);
  if (name == "resource") return exe_dir();
  if (name == "temp") return std::string(g_get_tmp_dir());
  // The application's own paths are only put together here, not created, so a caller cannot count
  // on their existing. With the identifier "org.example.app", app_log is org.example.app/logs
  // under the data directory.
  if (name == "app_config") return conf + "/" + id;
  if (name == "app_data" || name == "app_local_data") return data + "/" + id;
  if (name == "app_cache") return cache + "/" + id;
  if (name == "app_log") return data + "/" + id + "/logs";
  return std::nullopt;
}

}  // namespace shell

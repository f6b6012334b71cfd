// Page operations about the application itself, the launcher and paths.
#include <glib.h>

#include <string>
#include <vector>

#include "shell/gtk/page_bridge.h"

namespace shell::bridge {
namespace {

// The shell's own version, which pages read as the platform's version.
constexpr const char* SHELL_VERSION = "1.0.0";

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Installed from a Debian package: the executable lives under /usr and dpkg
// lists the package. Nothing else that this platform could name applies.
Json bundle_type(const Config& config) {
  g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe || !g_str_has_prefix(exe, "/usr/")) return nullptr;
  const std::string list = "/var/lib/dpkg/info/" + config.package.package_name + ".list";
  return g_file_test(list.c_str(), G_FILE_TEST_IS_REGULAR) ? Json("deb") : Json(nullptr);
}

// --- Path strings, POSIX rules -------------------------------------------------

std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < path.size()) {
    const std::size_t j = path.find('/', i);
    const std::size_t end = j == std::string_view::npos ? path.size() : j;
    if (end > i) out.push_back(path.substr(i, end - i));
    i = end + 1;
  }
  return out;
}

// Lexical: "." and empty segments go, ".." takes the segment before it (and
// stops at the root of an absolute path). A trailing slash is kept.
std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = path.front() == '/';
  const bool trailing = path.back() == '/';
  std::vector<std::string_view> kept;
  for (auto seg : segments(path)) {
    if (seg == ".") continue;
    if (seg == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(seg);
      }
      continue;
    }
    kept.push_back(seg);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) out += '/';
    out += kept[i];
  }
  if (out.empty()) return absolute ? "/" : ".";
  if (trailing && out != "/") out += '/';
  return out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += p;
  }
  return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts) {
  std::string path;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it->empty()) continue;
    path = path.empty() ? *it : *it + "/" + path;
    if (it->front() == '/') break;
  }
  if (path.empty() || path.front() != '/') {
    g_autofree char* cwd = g_get_current_dir();
    path = path.empty() ? std::string(cwd) : std::string(cwd) + "/" + path;
  }
  std::string out = normalize(path);
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string_view strip_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  path = strip_trailing_slashes(path);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(strip_trailing_slashes(path.substr(0, slash)));
}

std::string basename(std::string_view path, std::string_view ext) {
  path = strip_trailing_slashes(path);
  if (path == "/") return "";
  const auto slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext)) base.remove_suffix(ext.size());
  return std::string(base);
}

std::string extname(std::string_view path) {
  const std::string base = basename(path, {});
  const auto dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return base.substr(dot);
}

Result<std::vector<std::string>> string_list(const Call& call, const char* name) {
  std::vector<std::string> out;
  for (const auto& v : call.args[name]) {
    if (!v.is_string()) return make_error(in_quotes(call.op.name) + ": every entry of " + in_quotes(name) + " must be a string");
    out.push_back(v.get<std::string>());
  }
  return out;
}

std::string exe_dir() {
  g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return {};
  g_autofree char* dir = g_path_get_dirname(exe);
  return dir;
}

std::string special(GUserDirectory which) {
  const char* dir = g_get_user_special_dir(which);
  return dir ? dir : "";
}

// The well-known directories by the names the page API uses; empty where
// this system has none.
std::optional<std::string> directory(std::string_view name, const Config& config) {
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
  if (name == "app_config") return conf + "/" + id;
  if (name == "app_data" || name == "app_local_data") return data + "/" + id;
  if (name == "app_cache") return cache + "/" + id;
  if (name == "app_log") return data + "/" + id + "/logs";
  return std::nullopt;
}

}  // namespace

void add_app_operations(Host& host, Handlers& h) {
  const Config& config = host.core.config;
  h["app.name"] = [&config](Call call) { call.reply.ok(config.package.product_name); };
  h["app.version"] = [&config](Call call) { call.reply.ok(config.package.version.str()); };
  h["app.identifier"] = [&config](Call call) { call.reply.ok(config.identifier); };
  h["app.bundle_type"] = [&config](Call call) { call.reply.ok(bundle_type(config)); };
  h["app.platform_version"] = [](Call call) { call.reply.ok(SHELL_VERSION); };
  h["app.supports_multiple_windows"] = [](Call call) { call.reply.ok(true); };

  // Granted, and always refused: the rule attaches no URL scope to it, and
  // a launch with no scope opens nothing.
  h["launcher.open_url"] = [](Call call) {
    call.reply.fail("\"launcher.open_url\": the URL is outside every scope this page may open");
  };
}

void add_path_operations(Host& host, Handlers& h) {
  const Config& config = host.core.config;
  h["path.resolve_directory"] = [&config](Call call) {
    const std::string name = call.args["directory"];
    auto dir = directory(name, config);
    if (!dir) return call.reply.fail("\"path.resolve_directory\": unknown directory " + in_quotes(name));
    if (dir->empty()) return call.reply.fail("\"path.resolve_directory\": this system has no " + name + " directory");
    if (call.args.contains("path")) {
      const std::string sub = call.args["path"];
      if (!sub.empty() && sub.front() == '/') {
        return call.reply.fail("\"path.resolve_directory\": the path must be relative to the directory");
      }
      return call.reply.ok(join({*dir, sub}));
    }
    call.reply.ok(*dir);
  };
  h["path.resolve"] = [](Call call) {
    auto parts = string_list(call, "paths");
    if (!parts) return call.reply.fail(parts.error().message);
    call.reply.ok(resolve(*parts));
  };
  h["path.join"] = [](Call call) {
    auto parts = string_list(call, "paths");
    if (!parts) return call.reply.fail(parts.error().message);
    call.reply.ok(join(*parts));
  };
  h["path.normalize"] = [](Call call) { call.reply.ok(normalize(call.args["path"].get<std::string>())); };
  h["path.dirname"] = [](Call call) { call.reply.ok(dirname(call.args["path"].get<std::string>())); };
  h["path.extname"] = [](Call call) { call.reply.ok(extname(call.args["path"].get<std::string>())); };
  h["path.basename"] = [](Call call) {
    call.reply.ok(basename(call.args["path"].get<std::string>(), call.args.value("ext", std::string())));
  };
  h["path.is_absolute"] = [](Call call) {
    const std::string p = call.args["path"];
    call.reply.ok(!p.empty() && p.front() == '/');
  };
}

}  // namespace shell::bridge

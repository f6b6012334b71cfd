// Page operations on paths: POSIX path strings, and the directories the page
// API names, as the backend finds them.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/bridge_host.h"
#include "shell/installation.h"
#include "shell/posix_path.h"

namespace shell::bridge {
namespace {

Result<std::vector<std::string>> string_list(const Call& call, const char* name) {
  std::vector<std::string> out;
  for (const auto& v : call.args[name]) {
    if (!v.is_string())
      return make_error(in_quotes(call.op.name) + ": every entry of " + in_quotes(name) + " must be a string");
    out.push_back(v.get<std::string>());
  }
  return out;
}

// The working directory by the name the user's shell gave it ($PWD, links
// and all) while that is still where we are, else as the system resolves
// it; "/" when it cannot be found (it was removed, or may not be read).
std::string working_directory() {
  std::error_code ec;
  const char* pwd = std::getenv("PWD");
  if (pwd && *pwd && std::filesystem::equivalent(pwd, ".", ec)) return pwd;
  const auto cwd = std::filesystem::current_path(ec);
  return ec || cwd.empty() ? "/" : cwd.string();
}

}  // namespace

void add_path_operations(Host& host, Handlers& h) {
  const Config& config = host.core.config;
  h["path.resolve_directory"] = [&config](Call call) {
    const std::string name = call.args["directory"];
    auto dir = well_known_directory(name, config);
    if (!dir) return call.reply.fail("\"path.resolve_directory\": unknown directory " + in_quotes(name));
    if (dir->empty()) return call.reply.fail("\"path.resolve_directory\": this system has no " + name + " directory");
    if (call.args.contains("path")) {
      const std::string sub = call.args["path"];
      if (posix_path::is_absolute(sub)) {
        return call.reply.fail("\"path.resolve_directory\": the path must be relative to the directory");
      }
      return call.reply.ok(posix_path::join({*dir, sub}));
    }
    call.reply.ok(*dir);
  };
  h["path.resolve"] = [](Call call) {
    auto parts = string_list(call, "paths");
    if (!parts) return call.reply.fail(parts.error().message);
    call.reply.ok(posix_path::resolve(*parts, working_directory()));
  };
  h["path.join"] = [](Call call) {
    auto parts = string_list(call, "paths");
    if (!parts) return call.reply.fail(parts.error().message);
    call.reply.ok(posix_path::join(*parts));
  };
  h["path.normalize"] = [](Call call) { call.reply.ok(posix_path::normalize(call.args["path"].get<std::string>())); };
  h["path.dirname"] = [](Call call) { call.reply.ok(posix_path::dirname(call.args["path"].get<std::string>())); };
  h["path.extname"] = [](Call call) { call.reply.ok(posix_path::extname(call.args["path"].get<std::string>())); };
  h["path.basename"] = [](Call call) {
    call.reply.ok(posix_path::basename(call.args["path"].get<std::string>(), call.args.value("ext", std::string())));
  };
  h["path.is_absolute"] = [](Call call) {
    call.reply.ok(posix_path::is_absolute(call.args["path"].get<std::string>()));
  };
}

}  // namespace shell::bridge

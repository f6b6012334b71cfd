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

#include <fcntl.h>
#include <ftw.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

std::string state_file_path(const std::string& identifier, const std::string& name) {
  g_autofree char* path = g_build_filename(g_get_user_state_dir(), identifier.c_str(), name.c_str(), nullptr);
  return path;
}

Result<std::optional<std::string>> read_state_file(const std::string& identifier, const std::string& name,
                                                   std::size_t max_bytes) {
  const std::string path = state_file_path(identifier, name);
  const auto failed = [&path](const std::string& why) { return make_error(path + ": " + why); };
  // Not blocking: a FIFO left in its place must not hold the start.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return failed(g_strerror(errno));
  }
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return failed("not a file");
  }
  // One byte more than may be there tells a longer file from a full one.
  text.resize(max_bytes + 1);
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return failed(g_strerror(error));
    }
    if (n == 0) break;
    got += std::size_t(n);
  }
  ::close(fd);
  if (got > max_bytes) return failed("longer than " + std::to_string(max_bytes) + " bytes");
  text.resize(got);
  return std::optional<std::string>(std::move(text));
}

Result<void> write_state_file(const std::string& identifier, const std::string& name, std::string_view contents) {
  const std::string dir = private_app_dir(g_get_user_state_dir(), identifier);
  g_autofree char* path = g_build_filename(dir.c_str(), name.c_str(), nullptr);
  GError* error = nullptr;
  if (!g_file_set_contents_full(path, contents.data(), gssize(contents.size()),
                                GFileSetContentsFlags(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE),
                                0600, &error)) {
    auto failed = make_error(error->message);
    g_error_free(error);
    return failed;
  }
  return {};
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

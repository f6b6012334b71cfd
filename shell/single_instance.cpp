// The single-instance guard.
//
// Design note. The rendezvous path lives in /tmp and is the same for every
// user of the machine, and other copies of the client (older ones too) know
// only that path and the handoff message. So the path and the message are
// fixed, and everything else is about not trusting what is found there:
//
// * A launch looks at the path with lstat() before it connects, and goes on
//   only if the file is a socket owned by its own user. Anything else (a
//   socket of another user, a symbolic link, a regular file, a directory) is
//   never connected to, followed or deleted: the launch stands aside and
//   runs as a copy of its own. Because /tmp is sticky, nobody but the owner
//   can swap our own socket file between that look and the connect.
// * After connecting, the launch asks the kernel who listens (SO_PEERCRED,
//   getpeereid) and hands over only to a listener of its own user.
// * The listener asks the same of every connection and drops peers of other
//   users unread. It also bounds each connection, in size and in time, so no
//   local program can stop it from serving later launches.
// * The socket file appears at the path only when it is already listening,
//   and already owner-only: it is bound in a fresh private directory (0700),
//   made 0600 and put to listen there, then hard-linked to the rendezvous
//   path. link() refuses to replace an existing file, so of several launches
//   that race for an empty path exactly one wins; the others find it
//   listening on their next look and hand over to it. No umask is changed,
//   which would race with the other threads of the process.
// * A socket of ours that refuses connections is left over from a copy that
//   was killed; it is deleted only if it is still the very file (device and
//   inode) that refused, and the launch tries again. At exit a guarding copy
//   deletes the path only if it still holds its own socket.
//
// Every failure is silent: the guard then stands aside and the client starts
// as a normal copy, which cannot be reached by later launches.
#include "shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "shell/command_line.h"
#include "shell/fatal.h"
#include "shell/handoff_message.h"
#include "shell/peer_credentials.h"

namespace shell {
namespace {

// How often a launch looks again after the path changed under it (a stale
// file deleted, a racing launch that won the path, a copy that just quit).
constexpr int PROBE_ATTEMPTS = 8;
// The longest a launch waits to connect while the listener's backlog is
// full, and for each write of its message.
constexpr int PROBE_TIMEOUT_SECONDS = 5;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct FileId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileId&) const = default;
};

struct UnixAddress {
  sockaddr_un addr{};
  socklen_t len = 0;
};

std::optional<UnixAddress> unix_address(const std::string& path) {
  UnixAddress a;
  // The path and its terminating NUL must fit.
  if (path.empty() || path.size() >= sizeof a.addr.sun_path) return std::nullopt;
  a.addr.sun_family = AF_UNIX;
  std::memcpy(a.addr.sun_path, path.data(), path.size());
  a.len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return a;
}

Fd unix_stream_socket() {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
  // SOCK_CLOEXEC would close the gap before this, but macOS lacks it.
  if (fd) ::fcntl(fd.get(), F_SETFD, FD_CLOEXEC);
  return fd;
}

bool peer_is_us(int fd) {
  const auto uid = peer_uid(fd);
  return uid && *uid == ::geteuid();
}

enum class Entry { Missing, OwnSocket, Other, Unknown };

// What is at `path`, without following it.
Entry look_at(const std::string& path, FileId* id = nullptr) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Entry::Missing : Entry::Unknown;
  if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) return Entry::Other;
  if (id) *id = FileId{st.st_dev, st.st_ino};
  return Entry::OwnSocket;
}

std::string current_directory() {
  std::string buf(256, '\0');
  while (true) {
    if (::getcwd(buf.data(), buf.size())) {
      buf.resize(std::strlen(buf.c_str()));
      return buf;
    }
    if (errno != ERANGE || buf.size() > (std::size_t{1} << 20)) return {};
    buf.resize(buf.size() * 2);
  }
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;  // including the send timeout running out
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

struct Listening {
  Fd fd;
  FileId id;
};

enum class Claim { Won, Taken, Failed };

// Creates a listening, owner-only socket and links it to `path` if nothing
// is there. `Taken`: another file appeared at the path first.
Claim claim(const std::string& path, Listening& out) {
  const auto slash = path.rfind('/');
  std::string dir_template = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) +
                             "/.si-XXXXXX";
  if (!::mkdtemp(dir_template.data())) return Claim::Failed;
  const std::string& dir = dir_template;
  const std::string private_path = dir + "/s";

  Claim result = Claim::Failed;
  Fd fd = unix_stream_socket();
  const auto addr = unix_address(private_path);
  FileId id{};
  if (fd && addr &&
      ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr->addr), addr->len) == 0 &&
      ::chmod(private_path.c_str(), 0600) == 0 &&
      // INT_MAX asks for the largest backlog: the system caps it silently.
      ::listen(fd.get(), INT_MAX) == 0 &&
      look_at(private_path, &id) == Entry::OwnSocket) {
    if (::link(private_path.c_str(), path.c_str()) == 0) {
      result = Claim::Won;
    } else if (errno == EEXIST) {
      result = Claim::Taken;
    }
  }
  ::unlink(private_path.c_str());
  ::rmdir(dir.c_str());
  if (result == Claim::Won) out = Listening{std::move(fd), id};
  return result;
}

// Reads one handoff message, or nothing if the peer is not of our user, the
// message grows past the cap, the sender stalls past the deadline or the
// read fails.
std::optional<std::string> read_message(int conn) {
  if (!peer_is_us(conn)) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + HANDOFF_READ_DEADLINE;
  std::string message;
  std::vector<char> buf(64 * 1024);
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{conn, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    const ssize_t n = ::read(conn, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::nullopt;
    }
    if (n == 0) return message;
    if (message.size() + static_cast<std::size_t>(n) > HANDOFF_MAX_BYTES) return std::nullopt;
    message.append(buf.data(), static_cast<std::size_t>(n));
  }
}

void serve(int listen_fd, const AppHandle& app, const ActivationCallback& on_activation) {
  while (true) {
    Fd conn(::accept(listen_fd, nullptr, nullptr));
    if (!conn) {
      // The socket itself is gone: nothing more will ever arrive.
      if (errno == EBADF || errno == EINVAL || errno == ENOTSOCK) return;
      // Out of descriptors or memory: give the system a moment rather than spin.
      if (errno != EINTR && errno != ECONNABORTED) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      continue;
    }
    ::fcntl(conn.get(), F_SETFD, FD_CLOEXEC);
    const auto bytes = read_message(conn.get());
    if (!bytes) continue;
    const auto message = decode_handoff(*bytes);
    if (!message) continue;
    if (on_activation) on_activation(app, message->args, message->cwd);
  }
}

class SingleInstanceGuard final : public Plugin {
 public:
  explicit SingleInstanceGuard(ActivationCallback on_activation) : on_activation_(std::move(on_activation)) {}

  std::string_view name() const override { return "single-instance"; }

  Result<void> init(const AppHandle& app) override {
    path_ = rendezvous_path(app.config().identifier);
    if (auto listening = probe()) {
      guarding_ = listening->id;
      const int fd = listening->fd.release();
      auto on_activation = on_activation_;
      app.spawn([fd, app, on_activation] { serve(fd, app, on_activation); });
    }
    // Standing aside is not an error: the client runs as a copy of its own.
    return {};
  }

  void on_event(const AppHandle&, const RunEvent& event) override {
    if (event.kind != RunEvent::Kind::Exit || !guarding_) return;
    FileId now{};
    if (look_at(path_, &now) == Entry::OwnSocket && now == *guarding_) ::unlink(path_.c_str());
  }

 private:
  // Hands over and ends the process, or returns the listening socket this
  // copy now guards with, or nothing when it stands aside.
  std::optional<Listening> probe() {
    const auto addr = unix_address(path_);
    if (!addr) return std::nullopt;
    for (int attempt = 0; attempt < PROBE_ATTEMPTS; ++attempt) {
      FileId seen{};
      switch (look_at(path_, &seen)) {
        case Entry::Missing: {
          Listening listening;
          switch (claim(path_, listening)) {
            case Claim::Won: return listening;
            case Claim::Taken: continue;
            case Claim::Failed: return std::nullopt;
          }
          return std::nullopt;
        }
        case Entry::OwnSocket: break;
        case Entry::Other:
        case Entry::Unknown: return std::nullopt;
      }

      Fd fd = unix_stream_socket();
      if (!fd) return std::nullopt;
      const timeval timeout{PROBE_TIMEOUT_SECONDS, 0};
      ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
      if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr->addr), addr->len) == 0) {
        if (!peer_is_us(fd.get())) return std::nullopt;
        if (!write_all(fd.get(), encode_handoff(current_directory(), command_line()))) return std::nullopt;
        fd.reset();
        exit_now(0);
      }
      const int err = errno;
      if (err == ECONNREFUSED) {
        // Left behind by a copy that no longer runs. Delete it only if it is
        // still the file that refused: a racing launch may have replaced it.
        FileId now{};
        if (look_at(path_, &now) == Entry::OwnSocket && now == seen) ::unlink(path_.c_str());
        continue;
      }
      // Gone between the look and the connect (a copy that just quit), or
      // interrupted: look again.
      if (err == ENOENT || err == EINTR) continue;
      return std::nullopt;
    }
    return std::nullopt;
  }

  ActivationCallback on_activation_;
  std::string path_;
  std::optional<FileId> guarding_;  // the socket file this copy put at path_
};

}  // namespace

std::string rendezvous_path(std::string_view identifier) {
  std::string path = "/tmp/";
  for (const char c : identifier) path.push_back(c == '.' || c == '-' ? '_' : c);
  path += "_si.sock";
  return path;
}

std::unique_ptr<Plugin> single_instance_plugin(ActivationCallback on_activation) {
  return std::make_unique<SingleInstanceGuard>(std::move(on_activation));
}

}  // namespace shell

// The single-instance guard.
//
// Design note. The rendezvous path lives in /tmp and is the same for every
// user of the machine, and other copies of the client (older ones too) know
// only that path and the handoff message. So the path and the message are
// fixed, and everything else is about not trusting what is found there:
//
// * A launch looks at the path with lstat() before it connects, and goes on
//   only if the file is a socket owned by its own user. Any other entry of
//   its own user but a directory (a regular file, a symbolic link, a FIFO,
//   a device node) is a leftover that no copy listens on: it is removed (the
//   entry itself, never what a link points to) and the path taken, or every
//   later launch would run a copy of its own. An entry of another user, or a
//   directory, is never connected to, followed or deleted: the launch
//   stands aside and runs as a copy of its own.
//   Because /tmp is sticky, nobody but the owner can swap our own entries
//   between that look and the connect or the unlink.
// * After connecting, the launch asks the kernel who listens (SO_PEERCRED,
//   getpeereid) and hands over only to a listener of its own user.
// * The listener asks the same of every connection and drops peers of other
//   users unread. It reads connections side by side, each with its own
//   deadline, a bounded number at once, and reads none past the size cap
//   (no real command line comes near it), so no local program can stop it
//   from serving later launches or delay one by more than a moment.
// * The socket file appears at the path only when it is already listening,
//   and already owner-only: it is bound in a fresh private directory (0700),
//   made 0600 and put to listen there, then hard-linked to the rendezvous
//   path. link() refuses to replace an existing file, so of several launches
//   that race for an empty path exactly one wins; the others find it
//   listening on their next look and hand over to it. No umask is changed,
//   which would race with the other threads of the process.
// * A socket of ours that refuses connections is left over from a copy that
//   was killed, and one of another type (datagram) is no listener either;
//   it is deleted only if it is still the very file (device and inode) that
//   refused, and the launch tries again. At exit a guarding copy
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

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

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

enum class Entry { Missing, OwnSocket, OwnLeftover, Other, Unknown };

// What is at `path`, without following it.
Entry look_at(const std::string& path, FileId* id = nullptr) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Entry::Missing : Entry::Unknown;
  if (st.st_uid != ::geteuid()) return Entry::Other;
  if (id) *id = FileId{st.st_dev, st.st_ino};
  if (S_ISSOCK(st.st_mode)) return Entry::OwnSocket;
  // A directory of our own may hold what we do not know of, so it stays.
  if (S_ISDIR(st.st_mode)) return Entry::Other;
  // Anything else of our own (a file, a link, a FIFO) can only be a
  // leftover of ours or a mistake; no one listens on it, so it may go.
  return Entry::OwnLeftover;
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
  std::string dir_template = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/.si-XXXXXX";
  if (!::mkdtemp(dir_template.data())) return Claim::Failed;
  const std::string& dir = dir_template;
  const std::string private_path = dir + "/s";

  Claim result = Claim::Failed;
  Fd fd = unix_stream_socket();
  const auto addr = unix_address(private_path);
  FileId id{};
  if (fd && addr && ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr->addr), addr->len) == 0 &&
      ::chmod(private_path.c_str(), 0600) == 0 &&
      // INT_MAX asks for the largest backlog: the system caps it silently.
      ::listen(fd.get(), INT_MAX) == 0 && look_at(private_path, &id) == Entry::OwnSocket) {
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

// The longest prefix of `bytes` that does not end inside a UTF-8 sequence,
// so a message cut at the cap still decodes when all it lost was the tail.
std::string_view without_cut_sequence(std::string_view bytes) {
  std::size_t i = bytes.size();
  // Step back over at most three continuation bytes to the lead byte.
  std::size_t back = 0;
  while (i > 0 && back < 3 && (static_cast<unsigned char>(bytes[i - 1]) & 0xC0) == 0x80) {
    --i;
    ++back;
  }
  if (i == 0) return bytes;
  const auto lead = static_cast<unsigned char>(bytes[i - 1]);
  const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (need > 1 && back + 1 < need) return bytes.substr(0, i - 1);
  return bytes;
}

// One connection being read. Every connection has its own deadline, and
// all of them are read side by side, so connections that send nothing can
// never hold up a real launch behind them.
struct Pending {
  Fd fd;
  std::chrono::steady_clock::time_point deadline;
  std::string message;
};

// How many connections are read at once. Beyond that the oldest is dropped
// to make room: a real launch writes its message at once and closes, so it
// is never the oldest for long.
constexpr std::size_t MAX_PENDING = 64;

// What a connection has given once it is done: its bytes, or nothing when
// reading failed.
enum class Progress { Reading, Done, Failed };

Progress read_some(Pending& p) {
  std::vector<char> buf(std::size_t{64} * 1024);
  while (true) {
    const std::size_t room = HANDOFF_MAX_BYTES - p.message.size();
    if (room == 0) return Progress::Done;  // the rest would be ignored anyway
    const ssize_t n = ::read(p.fd.get(), buf.data(), std::min(buf.size(), room));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return Progress::Reading;
      return Progress::Failed;
    }
    if (n == 0) return Progress::Done;
    p.message.append(buf.data(), static_cast<std::size_t>(n));
  }
}

void serve(int listen_fd, const AppHandle& app, const ActivationCallback& on_activation) {
  ::fcntl(listen_fd, F_SETFL, ::fcntl(listen_fd, F_GETFL) | O_NONBLOCK);
  std::vector<Pending> pending;
  std::vector<pollfd> fds;
  while (true) {
    const auto now = std::chrono::steady_clock::now();
    // Senders that stalled past their deadline are dropped unread.
    std::erase_if(pending, [&](const Pending& p) { return p.deadline <= now; });

    int timeout = -1;
    fds.assign(1, pollfd{listen_fd, POLLIN, 0});
    for (const auto& p : pending) {
      fds.push_back(pollfd{p.fd.get(), POLLIN, 0});
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(p.deadline - now).count();
      timeout = timeout < 0 ? static_cast<int>(left) : std::min(timeout, static_cast<int>(left));
    }
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }

    // Finish the connections that are readable, in the order they came.
    std::vector<std::string> done;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pending.size(); ++i) {
      auto& p = pending[i];
      Progress progress = Progress::Reading;
      if (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) progress = read_some(p);
      if (progress == Progress::Done) done.push_back(std::move(p.message));
      if (progress == Progress::Reading) {
        if (kept != i) pending[kept] = std::move(p);
        ++kept;
      }
    }
    pending.resize(kept);
    for (const auto& bytes : done) {
      // Only a message cut at the cap may end inside a character by no fault
      // of its sender; any other that does is not UTF-8, and causes nothing.
      const auto message =
          decode_handoff(bytes.size() >= HANDOFF_MAX_BYTES ? without_cut_sequence(bytes) : std::string_view(bytes));
      if (message && on_activation) on_activation(app, message->args, message->cwd);
    }

    if (fds[0].revents & (POLLERR | POLLNVAL)) return;  // the socket itself is gone
    if (!(fds[0].revents & POLLIN)) continue;
    while (true) {
      Fd conn(::accept(listen_fd, nullptr, nullptr));
      if (!conn) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EBADF || errno == EINVAL || errno == ENOTSOCK) return;
        // Out of descriptors or memory: give the system a moment rather than spin.
        if (errno != EAGAIN && errno != EWOULDBLOCK) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        break;
      }
      ::fcntl(conn.get(), F_SETFD, FD_CLOEXEC);
      ::fcntl(conn.get(), F_SETFL, ::fcntl(conn.get(), F_GETFL) | O_NONBLOCK);
      // Peers of other users are dropped unread.
      if (!peer_is_us(conn.get())) continue;
      if (pending.size() >= MAX_PENDING) pending.erase(pending.begin());
      pending.push_back(Pending{std::move(conn), std::chrono::steady_clock::now() + HANDOFF_READ_DEADLINE, {}});
    }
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
            case Claim::Won:
              return listening;
            case Claim::Taken:
              continue;
            case Claim::Failed:
              return std::nullopt;
          }
          return std::nullopt;
        }
        case Entry::OwnSocket:
          break;
        case Entry::OwnLeftover: {
          // unlink() removes the entry itself, never what a link points to;
          // only the very file we looked at goes.
          FileId now{};
          if (look_at(path_, &now) == Entry::OwnLeftover && now == seen) ::unlink(path_.c_str());
          continue;
        }
        case Entry::Other:
        case Entry::Unknown:
          return std::nullopt;
      }

      Fd fd = unix_stream_socket();
      if (!fd) return std::nullopt;
      const timeval timeout{PROBE_TIMEOUT_SECONDS, 0};
      ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
      if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr->addr), addr->len) == 0) {
        if (!peer_is_us(fd.get())) return std::nullopt;
        // The running copy reads no more than the cap: what is past it is
        // not sent, so a huge command line still hands over (and still
        // raises the window) instead of failing half-way.
        std::string message = encode_handoff(current_directory(), command_line());
        if (message.size() > HANDOFF_MAX_BYTES) {
          message.resize(without_cut_sequence(std::string_view(message).substr(0, HANDOFF_MAX_BYTES)).size());
        }
        if (!write_all(fd.get(), message)) return std::nullopt;
        fd.reset();
        exit_now(0);
      }
      const int err = errno;
      if (err == ECONNREFUSED || err == EPROTOTYPE) {
        // Left behind by a copy that no longer runs, or a socket of another
        // type that no copy listens on. Delete it only if it is still the
        // file that refused: a racing launch may have replaced it.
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

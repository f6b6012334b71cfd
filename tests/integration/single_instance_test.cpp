// The single-instance guard between real processes over the real rendezvous
// socket: the stand-in client (single_instance_client.cpp) runs the real
// guard plugin, and this test launches copies of it, talks to the socket
// directly and plays other users of the machine with a second uid.
//
// Each test has an identifier of its own, so its rendezvous path in /tmp
// clashes with nothing else running on the machine.
#include "shell/single_instance.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "process_harness.h"

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using namespace std::string_literals;

namespace {

constexpr uid_t NOBODY = 65534;
const std::string CLIENT = QUILLON_SI_CLIENT;

// The client as another user can run it. The build may sit below a folder
// only its owner may enter (a checkout in a `mktemp -d` folder), so launches
// as nobody run a copy in a folder of their own that anyone may enter; it
// goes when the tests end.
const std::string& client_for_anyone() {
  static const std::string path = [] {
    char dir[] = "/tmp/quillon-si-client-XXXXXX";
    if (!mkdtemp(dir) || chmod(dir, 0755) != 0) return CLIENT;
    const std::string copy = std::string(dir) + "/client";
    std::error_code error;
    std::filesystem::copy_file(CLIENT, copy, error);
    if (error || chmod(copy.c_str(), 0755) != 0) return CLIENT;
    static const std::string remove_dir = dir;
    std::atexit([] { std::filesystem::remove_all(remove_dir); });
    return copy;
  }();
  return path;
}

struct Activation {
  std::string cwd;
  std::vector<std::string> args;
  bool operator==(const Activation&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Activation& a) {
  os << "cwd=" << testing::PrintToString(a.cwd) << " args=" << testing::PrintToString(a.args);
  return os;
}

std::string unhex(const std::string& s) {
  if (s == "-") return {};
  std::string out;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(char(std::stoi(s.substr(i, 2), nullptr, 16)));
  return out;
}

std::optional<Activation> parse_activation(const std::string& line) {
  if (line.rfind("activate ", 0) != 0) return std::nullopt;
  std::vector<std::string> words;
  std::size_t start = 9;
  while (start <= line.size()) {
    auto end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    words.push_back(unhex(line.substr(start, end - start)));
    start = end + 1;
  }
  Activation a{words.front(), {words.begin() + 1, words.end()}};
  return a;
}

// A copy of the stand-in client: a process whose lines report activations.
class Proc : public harness::Process {
 public:
  static std::unique_ptr<Proc> fork(const std::function<void()>& body) { return Process::fork<Proc>(body); }

  // The next activation it reports within `timeout`.
  std::optional<Activation> activation(milliseconds timeout = 10s) {
    auto l = line(timeout);
    return l ? parse_activation(*l) : std::nullopt;
  }
};

void become_nobody() {
  if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(126);
}

sockaddr_un address(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  return a;
}

int connect_to(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto a = address(path);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// One connection that sends `bytes` and closes. A listener that drops the
// connection midway may make the write fail; that is fine.
void send_raw(const std::string& path, const std::string& bytes) {
  const int fd = connect_to(path);
  ASSERT_GE(fd, 0) << strerror(errno);
  std::size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + off, bytes.size() - off);
    if (n <= 0) break;
    off += std::size_t(n);
  }
  close(fd);
}

int listen_at(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto a = address(path);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Connections waiting on a listening socket, taken without blocking: the
// number of them and the bytes they sent in all.
std::pair<int, std::size_t> drain(int listen_fd, milliseconds wait_for_each = 1s) {
  int count = 0;
  std::size_t bytes = 0;
  while (true) {
    pollfd p{listen_fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return {count, bytes};
    const int c = accept(listen_fd, nullptr, nullptr);
    if (c < 0) return {count, bytes};
    ++count;
    while (true) {
      pollfd q{c, POLLIN, 0};
      if (poll(&q, 1, int(wait_for_each.count())) <= 0) break;
      char chunk[4096];
      const ssize_t n = read(c, chunk, sizeof chunk);
      if (n <= 0) break;
      bytes += std::size_t(n);
    }
    close(c);
  }
}

struct FileState {
  bool exists = false;
  mode_t mode = 0;
  uid_t uid = 0;
  ino_t ino = 0;
};

FileState file_state(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return {};
  return {true, st.st_mode, st.st_uid, st.st_ino};
}

struct LaunchOptions {
  std::vector<std::string> args;
  std::string cwd = "/";
  bool as_nobody = false;
  int gate = -1;  // a pipe's read end the launch waits on
};

class SingleInstance : public testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    id_ = "org.example.si-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    path_ = shell::rendezvous_path(id_);
    unlink(path_.c_str());
  }
  void TearDown() override {
    procs_.clear();
    unlink(path_.c_str());
    for (auto& p : extra_paths_) {
      unlink(p.c_str());
      rmdir(p.c_str());
    }
  }

  Proc& launch(LaunchOptions o = {}) {
    std::vector<std::string> argv_s{CLIENT};
    argv_s.insert(argv_s.end(), o.args.begin(), o.args.end());
    std::vector<std::string> env_s{"QUILLON_SI_TEST_ID=" + id_, "PATH=/usr/bin:/bin"};
    if (o.gate >= 0) env_s.push_back("QUILLON_SI_TEST_GATE=3");
    std::vector<char*> argv, envp;
    for (auto& s : argv_s) argv.push_back(s.data());
    for (auto& s : env_s) envp.push_back(s.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const std::string& program = o.as_nobody ? client_for_anyone() : CLIENT;
    auto p = Proc::fork([&] {
      if (o.gate >= 0) dup2(o.gate, 3);
      if (chdir(o.cwd.c_str()) != 0) _exit(125);
      if (o.as_nobody) become_nobody();
      execve(program.c_str(), argv.data(), envp.data());
    });
    EXPECT_TRUE(p);
    procs_.push_back(std::move(p));
    return *procs_.back();
  }

  // A launch that must become a running copy (guarding or standing aside).
  Proc& start(LaunchOptions o = {}) {
    auto& p = launch(std::move(o));
    EXPECT_EQ(p.line(), "ready");
    return p;
  }

  // A second launch that must hand over: it ends with 0 and prints nothing.
  void hand_over(LaunchOptions o = {}) {
    auto& p = launch(std::move(o));
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(p.line(100ms), std::nullopt);
  }

  // Runs `body` as another user in a child; its stdout is the returned
  // process's output.
  Proc& as_nobody(const std::function<void()>& body) {
    auto p = Proc::fork([&] {
      become_nobody();
      body();
      _exit(0);
    });
    procs_.push_back(std::move(p));
    return *procs_.back();
  }

  static void say(const std::string& line) {
    const std::string l = line + "\n";
    (void)!write(STDOUT_FILENO, l.data(), l.size());
  }

  void require_root() {
    if (geteuid() != 0) GTEST_SKIP() << "playing a second user needs root";
    auto& probe = as_nobody([] { say(std::to_string(getuid())); });
    if (probe.line(5s) != std::to_string(NOBODY)) GTEST_SKIP() << "cannot switch to uid " << NOBODY;
  }

  std::string temp_path(const std::string& stem) {
    std::string p = "/tmp/si-test-" + std::to_string(getpid()) + "-" + stem;
    extra_paths_.push_back(p);
    return p;
  }

  std::string id_, path_;
  std::vector<std::unique_ptr<Proc>> procs_;
  std::vector<std::string> extra_paths_;
};

TEST_F(SingleInstance, SecondLaunchHandsOverItsArgumentsAndDirectory) {
  auto& first = start();
  const auto st = file_state(path_);
  ASSERT_TRUE(st.exists);
  EXPECT_TRUE(S_ISSOCK(st.mode));
  EXPECT_EQ(st.mode & 07777, 0600u);
  EXPECT_EQ(st.uid, geteuid());

  const std::string dir = temp_path("cwd \xC3\xBC");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  hand_over({.args = {"--flag", "", "\xC3\xBC", "\xFFx"}, .cwd = dir});
  // An argument that is not UTF-8 arrives repaired, in its place.
  EXPECT_EQ(first.activation(), (Activation{dir, {CLIENT, "--flag", "", "\xC3\xBC", "\xEF\xBF\xBDx"}}));

  // A directory that is not UTF-8 cannot be named in the message: empty.
  const std::string odd = temp_path("cwd-\xFF");
  ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
  hand_over({.cwd = odd});
  EXPECT_EQ(first.activation(), (Activation{"", {CLIENT}}));

  EXPECT_EQ(first.wait(0ms), std::nullopt) << "the running copy must survive";
}

TEST_F(SingleInstance, ListenerTakesValidUtf8MessagesAndDropsTheRest) {
  auto& guard = start();
  const std::size_t cap = shell::HANDOFF_MAX_BYTES;
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<Activation> expected;
  };
  const Case cases[] = {
      {"text without a NUL pair", "hello\0world"s, Activation{"", {""}}},
      {"an empty connection", "", Activation{"", {""}}},
      {"directory only", "/d\0\0"s, Activation{"/d", {""}}},
      {"split at the first pair only", "/d\0x\0\0a\0\0b"s, Activation{"/d\0x"s, {"a", "", "b"}}},
      {"not UTF-8", "\xFF\xFE/d\0\0a"s, std::nullopt},
      {"an encoded surrogate", "\xED\xA0\x80\0\0a"s, std::nullopt},
      // Short of the cap, a message that ends inside a character is no
      // message cut by the listener: nothing of it is taken.
      {"ending inside a character", "/\0\0quillon\xC3"s, std::nullopt},
      {"only the start of a character", "\xE2\x82", std::nullopt},
      {"exactly the size cap", "\0\0"s + std::string(cap - 2, 'a'), Activation{"", {std::string(cap - 2, 'a')}}},
      // The rest of a longer message is not read; it still activates.
      {"one byte over the cap", "\0\0"s + std::string(cap - 1, 'a'), Activation{"", {std::string(cap - 2, 'a')}}},
      {"cut inside a character", "\0\0"s + std::string(cap - 3, 'a') + "\xC3\xBC\xC3\xBC",
       Activation{"", {std::string(cap - 3, 'a')}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    send_raw(path_, c.bytes);
    // A marker after each case shows what the case did, and that the
    // listener is still serving.
    const std::string marker = "marker-" + std::to_string(++n);
    send_raw(path_, marker + "\0\0m"s);
    std::vector<Activation> seen;
    while (true) {
      auto a = guard.activation();
      ASSERT_TRUE(a) << "no activation for the marker";
      if (a->cwd == marker) break;
      seen.push_back(*a);
    }
    if (c.expected) {
      EXPECT_EQ(seen, std::vector<Activation>{*c.expected});
    } else {
      EXPECT_TRUE(seen.empty());
    }
  }
}

TEST_F(SingleInstance, StalledSenderIsDroppedAtTheDeadlineAndBlocksNothing) {
  auto& guard = start();
  const int stalled = connect_to(path_);
  ASSERT_GE(stalled, 0);
  ASSERT_EQ(write(stalled, "half\0\0", 6), 6);
  hand_over({.args = {"next"}});
  EXPECT_EQ(guard.activation(), (Activation{"/", {CLIENT, "next"}}));
  // Once its deadline is up the listener hangs up on it, unread...
  pollfd p{stalled, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, int((shell::HANDOFF_READ_DEADLINE + 10s).count())), 1);
  char ch;
  EXPECT_EQ(read(stalled, &ch, 1), 0);
  close(stalled);
  // ...and it never activates.
  send_raw(path_, "marker\0\0m"s);
  EXPECT_EQ(guard.activation(), (Activation{"marker", {"m"}}));
}

TEST_F(SingleInstance, SilentConnectionsDoNotHoldUpARealLaunch) {
  auto& guard = start();
  // More of them than are read at once: the oldest make room.
  std::vector<int> silent;
  for (int i = 0; i < 200; ++i) {
    const int fd = connect_to(path_);
    ASSERT_GE(fd, 0) << strerror(errno);
    silent.push_back(fd);
  }
  hand_over({.args = {"real"}});
  // Read one at a time, each silent one would cost the full read deadline
  // first; side by side, the real one is served before any deadline is up.
  EXPECT_EQ(guard.activation(shell::HANDOFF_READ_DEADLINE), (Activation{"/", {CLIENT, "real"}}));
  for (const int fd : silent) close(fd);
  // Closed silent connections are empty messages, which activate; the guard
  // still serves afterwards.
  send_raw(path_, "after\0\0x"s);
  while (true) {
    auto a = guard.activation();
    ASSERT_TRUE(a) << "the guard stopped serving";
    if (a->cwd == "after") break;
  }
}

TEST_F(SingleInstance, LaunchWithArgumentsPastTheCapStillHandsOver) {
  auto& guard = start();
  // Past the cap in all, within what the system lets one command line hold.
  std::vector<std::string> args(10, std::string(120 * 1024, 'x'));
  hand_over({.args = args});
  const auto a = guard.activation();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->cwd, "/");
  ASSERT_GE(a->args.size(), 2u);
  EXPECT_EQ(a->args[0], CLIENT);
}

TEST_F(SingleInstance, SocketLeftByAKilledCopyIsTakenOver) {
  auto& killed = start();
  killed.kill();
  const auto left = file_state(path_);
  ASSERT_TRUE(left.exists) << "a killed copy leaves its socket file";

  auto& next = start();
  const auto now = file_state(path_);
  EXPECT_TRUE(now.exists && S_ISSOCK(now.mode));
  hand_over({.args = {"third"}});
  EXPECT_EQ(next.activation(), (Activation{"/", {CLIENT, "third"}}));
}

TEST_F(SingleInstance, ExitDeletesTheSocketFileButOnlyItsOwn) {
  auto& first = start();
  first.send("exit\n");
  EXPECT_EQ(first.line(), "exited");
  EXPECT_EQ(first.wait(), 0);
  EXPECT_FALSE(file_state(path_).exists);

  // The next launch starts as the guarding copy at once.
  auto& second = start();
  ASSERT_TRUE(file_state(path_).exists);
  // Something else has been put at the path since: exit leaves it alone.
  const std::string other = temp_path("other.sock");
  const int fd = listen_at(other);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(rename(other.c_str(), path_.c_str()), 0);
  const auto replaced = file_state(path_);
  second.send("exit\n");
  EXPECT_EQ(second.line(), "exited");
  EXPECT_EQ(file_state(path_).ino, replaced.ino);
  close(fd);
}

TEST_F(SingleInstance, OurOwnLeftoverEntryIsRemovedAndThePathTaken) {
  const std::string target = temp_path("target.sock");
  const int target_fd = listen_at(target);
  ASSERT_GE(target_fd, 0);
  const std::string kept = temp_path("kept");
  close(open(kept.c_str(), O_CREAT | O_WRONLY, 0600));
  int datagram_fd = -1;
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"a regular file", [](const std::string& p) { close(open(p.c_str(), O_CREAT | O_WRONLY, 0600)); }},
      {"a dangling link", [&](const std::string& p) { symlink((target + ".none").c_str(), p.c_str()); }},
      {"a link to a file of ours", [&](const std::string& p) { symlink(kept.c_str(), p.c_str()); }},
      {"a link to a listening socket of ours", [&](const std::string& p) { symlink(target.c_str(), p.c_str()); }},
      {"a FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0600); }},
      // Bound and open, but nobody's listener.
      {"a datagram socket of ours",
       [&](const std::string& p) {
         datagram_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
         const auto a = address(p);
         (void)!bind(datagram_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make(path_);
    // The launch takes the path for a socket of its own; the next one hands
    // over to it.
    auto& guard = start();
    const auto now = file_state(path_);
    EXPECT_TRUE(now.exists && S_ISSOCK(now.mode));
    hand_over({.args = {"next"}});
    EXPECT_EQ(guard.activation(), (Activation{"/", {CLIENT, "next"}}));
    procs_.clear();
    unlink(path_.c_str());
  }
  // Only the entries themselves went: nothing a link named was touched.
  EXPECT_TRUE(file_state(kept).exists);
  EXPECT_TRUE(file_state(target).exists);
  EXPECT_FALSE(file_state(target + ".none").exists);
  EXPECT_EQ(drain(target_fd).first, 0) << "the link was followed";
  close(target_fd);
  close(datagram_fd);
}

TEST_F(SingleInstance, DirectoryOrEntryOfAnotherUserIsNeitherFollowedNorDeleted) {
  struct Case {
    const char* what;
    bool needs_root;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"a directory of ours", false, [](const std::string& p) { mkdir(p.c_str(), 0700); }},
      {"a file of another user", true,
       [](const std::string& p) {
         close(open(p.c_str(), O_CREAT | O_WRONLY, 0600));
         (void)!chown(p.c_str(), NOBODY, NOBODY);
       }},
      {"a link of another user", true,
       [](const std::string& p) {
         symlink("/nonexistent", p.c_str());
         (void)!lchown(p.c_str(), NOBODY, NOBODY);
       }},
      {"a FIFO of another user", true,
       [](const std::string& p) {
         mkfifo(p.c_str(), 0600);
         (void)!chown(p.c_str(), NOBODY, NOBODY);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && geteuid() != 0) continue;
    c.make(path_);
    const auto before = file_state(path_);
    ASSERT_TRUE(before.exists);
    // The launch stands aside and runs; so does the next one.
    start();
    start();
    const auto after = file_state(path_);
    EXPECT_TRUE(after.exists);
    EXPECT_EQ(after.ino, before.ino);
    EXPECT_EQ(after.mode, before.mode);
    procs_.clear();
    unlink(path_.c_str());
    rmdir(path_.c_str());
  }
}

TEST_F(SingleInstance, PathTooLongForASocketAddressStandsAside) {
  id_ = std::string(120, 'x');
  path_ = shell::rendezvous_path(id_);
  start();
  start();
  EXPECT_FALSE(file_state(path_).exists);
}

// All launches are released at the same instant through a shared pipe.
class Gate {
 public:
  Gate() { EXPECT_EQ(pipe2(fds_, O_CLOEXEC), 0); }
  ~Gate() {
    open();
    close(fds_[0]);
  }
  int fd() const { return fds_[0]; }
  void open() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2];
};

TEST_F(SingleInstance, FiftyLaunchesAtOnceAllHandOverToTheRunningCopy) {
  auto& guard = start();
  Gate gate;
  std::vector<Proc*> launches;
  for (int i = 0; i < 50; ++i) launches.push_back(&launch({.args = {std::to_string(i)}, .gate = gate.fd()}));
  gate.open();
  for (auto* p : launches) EXPECT_EQ(p->wait(20s), 0);
  std::vector<bool> seen(50);
  for (int i = 0; i < 50; ++i) {
    auto a = guard.activation();
    ASSERT_TRUE(a) << "only " << i << " activations";
    ASSERT_EQ(a->args.size(), 2u);
    seen.at(std::stoul(a->args[1])) = true;
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 50);
  EXPECT_EQ(guard.wait(0ms), std::nullopt);
}

TEST_F(SingleInstance, TwentyLaunchesAtOnceWithNoneRunningLeaveExactlyOne) {
  // The race is won in microseconds, so it is run a few times over.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Gate gate;
    std::vector<Proc*> launches;
    for (int i = 0; i < 20; ++i) launches.push_back(&launch({.gate = gate.fd()}));
    gate.open();
    // The one that claims the path keeps running; each of the others finds
    // it listening on its next look and hands over.
    Proc* winner = nullptr;
    for (auto* p : launches) {
      if (p->line(10s) == "ready") {
        EXPECT_EQ(winner, nullptr) << "two copies run";
        winner = p;
      } else {
        EXPECT_EQ(p->wait(), 0);
      }
    }
    ASSERT_NE(winner, nullptr);
    for (int i = 0; i < 19; ++i) ASSERT_TRUE(winner->activation()) << "only " << i << " activations";
    EXPECT_EQ(winner->wait(0ms), std::nullopt);
    winner->send("exit\n");
    EXPECT_EQ(winner->line(), "exited");
    procs_.clear();
  }
}

// --- Other users of the machine ------------------------------------------------

TEST_F(SingleInstance, ListenerOfAnotherUserIsNeverHandedAnything) {
  require_root();
  struct Case {
    const char* what;
    bool file_is_ours;  // bound by us, listened on by them
  };
  for (const Case c : {Case{"their socket file", false}, Case{"our socket file, their listener", true}}) {
    SCOPED_TRACE(c.what);
    const std::string path = path_;
    auto squatter = Proc::fork([&] {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      const auto a = address(path);
      if (!c.file_is_ours) become_nobody();
      if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) _exit(1);
      chmod(path.c_str(), 0666);
      if (c.file_is_ours) become_nobody();
      // The kernel records the listener's user at listen().
      if (listen(fd, 16) != 0) _exit(1);
      say("listening");
      char ch;
      while (read(STDIN_FILENO, &ch, 1) == 1 && ch != '\n') {
      }
      const auto [count, bytes] = drain(fd);
      say(std::to_string(bytes));
      _exit(0);
    });
    ASSERT_TRUE(squatter);
    ASSERT_EQ(squatter->line(), "listening");
    start();  // stands aside and runs
    squatter->send("report\n");
    // A probe may knock to learn who listens; it must send nothing.
    EXPECT_EQ(squatter->line(), "0");
    EXPECT_TRUE(file_state(path_).exists) << "their socket file was deleted";
    procs_.clear();
    unlink(path_.c_str());
  }
}

TEST_F(SingleInstance, GuardServesOnlyItsOwnUser) {
  require_root();
  auto& guard = start();
  const std::string path = path_;
  const auto knock = [&](const std::string& bytes) {
    auto& p = as_nobody([&] {
      const int fd = connect_to(path);
      if (fd < 0) {
        say(strerror(errno));
        return;
      }
      (void)!write(fd, bytes.data(), bytes.size());
      close(fd);
      say("sent");
    });
    return p.line();
  };
  // The file is owner-only: another user cannot even connect.
  EXPECT_EQ(knock("blocked\0\0x"s), strerror(EACCES));
  // Where file modes are not enforced, the peer check still turns them away.
  ASSERT_EQ(chmod(path_.c_str(), 0666), 0);
  EXPECT_EQ(knock("intruder\0\0x"s), "sent");
  send_raw(path_, "ours\0\0x"s);
  EXPECT_EQ(guard.activation(), (Activation{"ours", {"x"}}));
}

TEST_F(SingleInstance, ConnectingNotPermittedStandsAside) {
  require_root();
  auto& first = start({.as_nobody = true});
  const auto theirs = file_state(path_);
  ASSERT_EQ(theirs.uid, NOBODY);
  // Its own socket, but one its user may not write to: connecting fails
  // with a permission error, and the new launch runs beside the first.
  ASSERT_EQ(chmod(path_.c_str(), 0), 0);
  start({.as_nobody = true});
  EXPECT_EQ(first.line(500ms), std::nullopt) << "the first copy was activated";
  EXPECT_EQ(file_state(path_).ino, theirs.ino) << "the socket file was replaced";
}

}  // namespace

int main(int argc, char** argv) {
  // A listener that closes a connection it has read enough of makes the
  // sender's write fail.
  signal(SIGPIPE, SIG_IGN);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

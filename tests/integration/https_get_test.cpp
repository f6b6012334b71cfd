// The HTTPS GET and the update decision against real TLS servers on
// 127.0.0.1 (https_get_test.py), with throwaway certificates from
// tools/make-test-ca: one the test root vouches for, one for another host and
// one self-signed.
#include "shell/https_get.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/update_check.h"

namespace {

const std::string SOURCE_DIR = QUILLON_SOURCE_DIR;
const std::string CERT_DIR = QUILLON_TEST_CERT_DIR;
const shell::SemVer LOCAL = shell::SemVer::parse("1.0.1").value();

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string hex(std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += DIGITS[c >> 4];
    out += DIGITS[c & 15];
  }
  return out;
}

// One server process for one certificate.
class TestServer {
 public:
  explicit TestServer(const std::string& cert) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      const std::string script = SOURCE_DIR + "/tests/integration/https_get_test.py";
      const std::string pem = CERT_DIR + "/" + cert + ".pem", key = CERT_DIR + "/" + cert + ".key";
      execlp("python3", "python3", script.c_str(), "--cert", pem.c_str(), "--key", key.c_str(), nullptr);
      _exit(127);
    }
    close(out[1]);
    // The port comes on the first line once the server listens.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char buf[64];
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, std::size_t(n));
    }
    close(out[0]);
    port_ = std::atoi(line.c_str());
  }
  ~TestServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// A port that was free a moment ago and has nobody listening on it now.
int dead_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

class HttpsGet : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string make_ca = SOURCE_DIR + "/tools/make-test-ca " + CERT_DIR;
    ASSERT_EQ(std::system(make_ca.c_str()), 0);
    ca_ = new std::string(read_file(CERT_DIR + "/ca.pem"));
    site_ = new TestServer("site");
    ASSERT_GT(site_->port(), 0) << "the test server did not start";
  }
  static void TearDownTestSuite() {
    delete site_;
    delete ca_;
  }

  static shell::Result<shell::HttpsResponse> get(const std::string& url, std::string_view roots) {
    shell::HttpsGetOptions options;
    options.roots_pem = roots;
    options.user_agent = "Quillon/1.0.1";
    return shell::https_get(url, options);
  }
  static bool banner(const std::string& url) { return quillon::fetch_update_banner(url, LOCAL, *ca_).has_value(); }

  static std::string* ca_;
  static TestServer* site_;
};

std::string* HttpsGet::ca_ = nullptr;
TestServer* HttpsGet::site_ = nullptr;

TEST_F(HttpsGet, ManifestDecidesTheBannerThroughEveryKindOfAnswer) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string path;
    bool banner;
  } cases[] = {
      {"/body/" + hex(R"({"version":"1.0.2"})"), true},
      {"/body/" + hex(R"({"version":"1.0.1"})"), false},
      {"/status/399", true},  // below 400 is accepted
      {"/status/400", false},
      {"/status/404", false},
      {"/status/500", false},
      {"/redirect/4", true},
      {"/redirect/5", false},
      {"/loop", false},
      {"/to-http", false},
      {"/size/10485760", true},
      {"/size/10485761", false},
      {"/size-chunked/10485760", true},
      {"/size-chunked/10485761", false},  // no declared length: the cap holds while reading
      {"/body/" + hex(bom + R"({"version":"1.0.2"})"), false},
      {"/body/" + hex(R"({"version":"1.0.2"}garbage)"), false},
      {"/body/" + hex(R"({"version":1.02})"), false},
      {"/body/" + hex(R"({"version":null})"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(banner(site_->url(c.path)), c.banner) << c.path;

  const auto script = quillon::fetch_update_banner(site_->url("/body/" + hex(R"({"version":"1.0.2"})")), LOCAL, *ca_);
  ASSERT_TRUE(script);
  EXPECT_NE(script->find(R"("1.0.2")"), std::string::npos);
}

TEST_F(HttpsGet, SendsAPlainHttp11GetWithOnlyTheStandardHeaders) {
  const auto r = get(site_->url("/echo"), *ca_);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->status, 200);
  std::istringstream head(r->text);
  std::string line;
  std::getline(head, line);
  EXPECT_EQ(line, "GET /echo HTTP/1.1\r");
  std::set<std::string> names;
  while (std::getline(head, line) && line != "\r" && !line.empty()) {
    const auto colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (auto& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    const std::string value = line.substr(colon + 2, line.size() - colon - 2);
    names.insert(name);
    if (name == "accept") {
      EXPECT_EQ(value, "*/*");
    }
    if (name == "user-agent") {
      EXPECT_EQ(value, "Quillon/1.0.1");
    }
  }
  EXPECT_EQ(names, (std::set<std::string>{"host", "user-agent", "accept"}));
}

TEST_F(HttpsGet, BodyIsTheFinalAnswerOnlyAndIllFormedUtf8IsReplaced) {
  const auto redirected = get(site_->url("/redirect/2"), *ca_);
  ASSERT_TRUE(redirected) << redirected.error().message;
  EXPECT_EQ(redirected->text, R"({"version":"1.0.2"})");

  const auto r = get(site_->url("/body/" + hex("a\xFF"
                                               "b\xE2\x82"
                                               "c\xED\xA0\x80")),
                     *ca_);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->text,
            "a\uFFFD"
            "b\uFFFD"
            "c\uFFFD\uFFFD\uFFFD");
}

TEST_F(HttpsGet, TrustsOnlyTheGivenRoots) {
  TestServer other("other"), self("self");
  ASSERT_GT(other.port(), 0);
  ASSERT_GT(self.port(), 0);
  const std::string ok_path = "/body/" + hex(R"({"version":"1.0.2"})");
  EXPECT_FALSE(get(other.url(ok_path), *ca_)) << "a certificate for another host";
  EXPECT_FALSE(get(self.url(ok_path), *ca_)) << "a self-signed certificate";

  // The operating system's trust settings, here pointed at the test root,
  // play no part: with other roots given, the site's certificate fails.
  setenv("SSL_CERT_FILE", (CERT_DIR + "/ca.pem").c_str(), 1);
  setenv("SSL_CERT_DIR", CERT_DIR.c_str(), 1);
  setenv("CURL_CA_BUNDLE", (CERT_DIR + "/ca.pem").c_str(), 1);
  const std::string unrelated = read_file(CERT_DIR + "/self.pem");
  const auto r = get(site_->url(ok_path), unrelated);
  unsetenv("SSL_CERT_FILE");
  unsetenv("SSL_CERT_DIR");
  unsetenv("CURL_CA_BUNDLE");
  EXPECT_FALSE(r);
  EXPECT_FALSE(get(site_->url(ok_path), ""));
}

// Runs itself again in a mount namespace whose /etc/ssl/certs (the bundle
// file and the hashed directory libcurl defaults to) trusts the test root,
// and checks there that a request given other roots still fails.
TEST_F(HttpsGet, NeverConsultsTheSystemStore) {
  const std::string ok_path = "/body/" + hex(R"({"version":"1.0.2"})");
  if (std::getenv("QUILLON_PROBE_SYSTEM_STORE")) {
    EXPECT_FALSE(get(site_->url(ok_path), read_file(CERT_DIR + "/self.pem")));
    EXPECT_TRUE(get(site_->url(ok_path), *ca_)) << "the probe itself works";
    return;
  }
  char dir_template[] = "/tmp/quillon-store-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  ASSERT_NE(dir, nullptr);
  const std::string store = dir;
  std::string hash;
  if (FILE* p = popen(("openssl x509 -hash -noout -in " + CERT_DIR + "/ca.pem").c_str(), "r")) {
    char buf[32] = {};
    if (fgets(buf, sizeof buf, p)) hash = buf;
    pclose(p);
  }
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  ASSERT_FALSE(hash.empty());
  const std::string ca = read_file(CERT_DIR + "/ca.pem");
  std::ofstream(store + "/ca-certificates.crt") << ca;
  std::ofstream(store + "/" + hash + ".0") << ca;

  const std::string unshare =
      std::string(geteuid() == 0 ? "unshare" : "unshare --user --map-root-user") + " --mount --propagation private";
  if (std::system((unshare + " true 2>/dev/null").c_str()) != 0) {
    std::system(("rm -rf " + store).c_str());
    GTEST_SKIP() << "no private mount namespace here";
  }
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string inner = "mount --bind " + store + " /etc/ssl/certs || exit 3; " +
                            "openssl verify -no-CAfile -CApath /etc/ssl/certs " + CERT_DIR +
                            "/site.pem >/dev/null 2>&1 || exit 3; " + "exec " + self +
                            " --gtest_filter=HttpsGet.NeverConsultsTheSystemStore";
  const int status = std::system(("QUILLON_PROBE_SYSTEM_STORE=1 " + unshare + " sh -c '" + inner + "'").c_str());
  std::system(("rm -rf " + store).c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 3) << "the private store did not take";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(HttpsGet, IgnoresProxyEnvironment) {
  const std::string proxy = "http://127.0.0.1:" + std::to_string(dead_port());
  const char* names[] = {"https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"};
  for (const char* name : names) setenv(name, proxy.c_str(), 1);
  const bool shown = banner(site_->url("/body/" + hex(R"({"version":"1.0.2"})")));
  for (const char* name : names) unsetenv(name);
  EXPECT_TRUE(shown);
}

// The update check gives the site five seconds for the whole request. An
// answer at 3 s shows the banner; one at 6 s, and a server that stalls at any
// stage, leaves the check with nothing after between 5 and 6 s. The cases
// run side by side, each timing itself from the moment it issues the request.
TEST_F(HttpsGet, TheUpdateCheckGivesTheWholeRequestFiveSeconds) {
  // A listener that never accepts: the TCP handshake completes in the
  // kernel, the client's TLS greeting is never answered.
  const int mute = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(mute, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(mute, 8), 0);
  socklen_t len = sizeof addr;
  getsockname(mute, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string handshake = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";

  using namespace std::chrono_literals;
  using Clock = std::chrono::steady_clock;
  struct Case {
    const char* what;
    std::string url;
    bool banner;
  } cases[] = {
      {"the whole answer at 3 s", site_->url("/delay/3000"), true},
      {"the whole answer at 6 s", site_->url("/delay/6000"), false},
      {"a TLS greeting never answered", handshake, false},
      {"no response head for 30 s", site_->url("/stall"), false},
      {"a body that takes 30 s", site_->url("/trickle"), false},
  };
  struct Outcome {
    bool banner;
    Clock::duration took;
  };
  const auto started = Clock::now();
  std::vector<std::future<Outcome>> runs;
  for (const auto& c : cases) {
    runs.push_back(std::async(std::launch::async, [url = c.url] {
      const auto start = Clock::now();
      const bool shown = banner(url);
      return Outcome{shown, Clock::now() - start};
    }));
  }
  // Should the deadline not hold, every server but the mute one ends its
  // answer by 30 s; closing the listener then resets the pending handshake,
  // so this test ends either way.
  for (auto& run : runs) run.wait_until(started + 35s);
  close(mute);

  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto& c = cases[i];
    const Outcome outcome = runs[i].get();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(outcome.took).count();
    EXPECT_EQ(outcome.banner, c.banner) << c.what << " (" << ms << " ms)";
    if (c.banner) {
      EXPECT_GE(outcome.took, 3s) << c.what << ": the server did not wait";
    } else {
      // curl keeps its deadline on a clock of its own and was seen to end
      // a few microseconds short of it: the margin allows for that, not
      // for a shorter deadline.
      EXPECT_GE(outcome.took, 4900ms) << c.what << ": gave up early";
      EXPECT_LT(outcome.took, 6s) << c.what << ": gave up late";
    }
  }
}

}  // namespace

#include "shell/https_get.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "shell/utf8.h"

namespace shell {
namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

// What the body callback saw; it is the only place that can stop a transfer
// early, so it also notes why.
struct Transfer {
  CURL* easy = nullptr;
  std::size_t limit = 0;
  std::string body;
  long refused_status = 0;
  bool too_long = false;
};

std::size_t on_body(char* data, std::size_t, std::size_t size, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  // Bodies of followed redirects never reach us, so the code here is the
  // final one: an error page is not worth reading.
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) {
    t.refused_status = status;
    return 0;  // any count but `size` aborts the transfer
  }
  if (size > t.limit - t.body.size()) {
    t.too_long = true;
    return 0;
  }
  t.body.append(data, size);
  return size;
}

void init_curl_once() {
  // libcurl's global set-up is thread-safe in the versions we build against
  // (7.84 and later), but doing it once up front keeps first use cheap.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Result<HttpsResponse> https_get(const std::string& url, const HttpsGetOptions& options) {
  if (options.roots_pem.empty()) return make_error("no root certificates to verify against");
  init_curl_once();
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) return make_error("cannot create an HTTP client");
  CURL* easy = handle.get();

  Transfer transfer;
  transfer.easy = easy;
  transfer.limit = options.max_body_bytes;

  curl_blob roots{};
  roots.data = const_cast<char*>(options.roots_pem.data());
  roots.len = options.roots_pem.size();
  roots.flags = CURL_BLOB_COPY;

  char error_text[CURL_ERROR_SIZE] = {};

  // Every option is required: a libcurl that refused one (too old, built
  // without it) would otherwise run the request with a weaker default.
  bool ok = true;
  auto require = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
  require(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text));
  require(curl_easy_setopt(easy, CURLOPT_URL, url.c_str()));
  require(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https"));
  require(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
  require(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L));
  require(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1)));
  require(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L));
  require(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, options.max_redirects));
  require(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(options.deadline.count())));
  // We are on a thread of our own: no SIGALRM-based name-resolution timeout.
  require(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
  // An empty proxy turns the *_proxy environment variables off; "*" as the
  // no-proxy list keeps it so should any other source name one.
  require(curl_easy_setopt(easy, CURLOPT_PROXY, ""));
  require(curl_easy_setopt(easy, CURLOPT_NOPROXY, "*"));
  require(curl_easy_setopt(easy, CURLOPT_NETRC, long(CURL_NETRC_IGNORED)));
  require(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
  require(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
  // Only the given roots: the bundle file and directory compiled into
  // libcurl as defaults are switched off, and so is the native store.
  require(curl_easy_setopt(easy, CURLOPT_CAINFO, static_cast<char*>(nullptr)));
  require(curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr)));
  require(curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, 0L));
  require(curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &roots));
  if (!options.user_agent.empty()) require(curl_easy_setopt(easy, CURLOPT_USERAGENT, options.user_agent.c_str()));
  // A declared length over the limit fails before any of the body is read.
  require(curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.max_body_bytes)));
  require(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body));
  require(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer));
  if (!ok) return make_error("the HTTP client lacks a required option");

  const CURLcode code = curl_easy_perform(easy);
  if (transfer.refused_status) return make_error("status " + std::to_string(transfer.refused_status));
  if (transfer.too_long) {
    return make_error("body longer than " + std::to_string(options.max_body_bytes) + " bytes");
  }
  if (code != CURLE_OK) {
    std::string message = curl_easy_strerror(code);
    if (error_text[0]) message += std::string(": ") + error_text;
    return make_error(std::move(message));
  }
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) return make_error("status " + std::to_string(status));
  return HttpsResponse{status, to_valid_utf8(transfer.body)};
}

}  // namespace shell

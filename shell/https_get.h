// One blocking HTTPS GET, made by a client that exists for this request only:
// no connection, cookie, cache or setting is shared with the web view or with
// any other request. It trusts exactly the roots it is given (the operating
// system's store is never consulted), goes direct (proxy settings and the
// *_proxy environment variables are ignored), speaks HTTP/1.1 and adds no
// header beyond the client's standard ones (Host, User-Agent, Accept: */*).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell {

struct HttpsGetOptions {
  // The root certificate authorities to verify the server against, as PEM
  // text (one or more certificates). Nothing else is trusted.
  std::string_view roots_pem;
  std::string user_agent;
  // One deadline for the whole request, from issuing it to the last byte of
  // the body: resolving, connecting, the handshake, sending, waiting for the
  // head and reading the body all count against it.
  std::chrono::milliseconds deadline{5000};
  // Redirects followed in a row; one more is a failure.
  long max_redirects = 4;
  // A longer body is a failure; reading stops one byte past this.
  std::size_t max_body_bytes = 10'485'760;
};

struct HttpsResponse {
  long status = 0;   // the final status, always below 400
  std::string text;  // the body as UTF-8, ill-formed sequences made U+FFFD
};

// Fails on anything but an https URL (redirects included), on a network,
// TLS or verification failure, when the deadline passes, on too many
// redirects, on a final status of 400 or above and on an over-long body.
Result<HttpsResponse> https_get(const std::string& url, const HttpsGetOptions& options);

}  // namespace shell

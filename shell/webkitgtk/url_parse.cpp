// Arbitrary URL text goes through WebKit's own URL parser (the WHATWG one
// that decides what the web view navigates to): a URI request parses the
// text it is given and hands back the engine's serialisation. Both Linux
// toolkits compile this file; <webkit.h> is the toolkit folder's own.
#include <webkit.h>

#include "shell/url.h"

namespace shell {
namespace {

// The request reads its text as Latin-1, so non-ASCII input is handed over
// percent-encoded as UTF-8. That changes nothing the parser decides: hosts
// are percent-decoded before IDNA, and everything else would be encoded so.
std::string encode_non_ascii(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  return out;
}

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// The engine hands back an invalid URL as the text it was given, which
// can look like a serialisation ("http://[::1]:80[80/"). It lower-cases the
// scheme of every URL it accepts, so the scheme goes in upper-cased: what
// comes back with an upper-case scheme was refused, and a serialisation
// never has one.
void upper_case_scheme(std::string& text) {
  for (char& c : text) {
    if (c == ':') break;
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
  std::string input = encode_non_ascii(text);
  upper_case_scheme(input);
  WebKitURIRequest* request = webkit_uri_request_new(input.c_str());
  const char* serialised = webkit_uri_request_get_uri(request);
  auto url = from_serialised(serialised ? serialised : "");
  g_object_unref(request);
  // An invalid URL comes back as its input. A valid special URL always
  // serialises with an authority and a path that starts with "/".
  if (url && is_special(url->scheme())) {
    const auto& s = url->str();
    const auto after = s.find("//");
    const bool shaped = after == url->scheme().size() + 1 && url->host() &&
                        (!url->host()->empty() || url->scheme() == "file") &&
                        s.find('/', after + 2) != std::string::npos;
    if (!shaped) return std::nullopt;
  }
  return url;
}

}  // namespace shell

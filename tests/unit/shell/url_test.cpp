#include "shell/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

// Parsing goes through WebKit's own URL parser; the split must agree with
// what the URL Standard says the scheme and host are.
TEST(Url, SchemeAndHostAsTheStandardParsesThem) {
  struct Case {
    const char* text;
    const char* scheme;
    std::optional<std::string> host;
  } cases[] = {
      {"https://quillon.test/", "https", "quillon.test"},
      {"HTTPS://QUILLON.TEST/Path", "https", "quillon.test"},
      {"https://quillon.test:8443/a?b#c", "https", "quillon.test"},
      {"https://quillon.test@evil.example/", "https", "evil.example"},
      {"https://user:pw@quillon.test/", "https", "quillon.test"},
      {"https://quillon.test./", "https", "quillon.test."},
      {"http://[::1]:8080/", "http", "[::1]"},
      {"https://bücher.example/", "https", "xn--bcher-kva.example"},
      {"https://quillon.test\\@evil.example/", "https", "quillon.test"},
      {"http://127.0.0.1/", "http", "127.0.0.1"},
      {"http://0x7f.1/", "http", "127.0.0.1"},
      {"about:blank", "about", std::nullopt},
      {"mailto:a@quillon.test", "mailto", std::nullopt},
      {"data:text/plain,hi", "data", std::nullopt},
      {"file:///etc/hosts", "file", ""},
      {"app://localhost/splash.html", "app", "localhost"},
  };
  for (const auto& c : cases) {
    auto url = shell::Url::parse(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->scheme(), c.scheme) << c.text;
    EXPECT_EQ(url->host(), c.host) << c.text;
  }
  // Text the standard refuses, however much it looks like a URL.
  for (const char* text : {"not a url", "https://", "http://[::1]:80[80/", "https://quillon.test:99999/",
                           "https://quil lon.test/", "http://foo.0x/", "app://local host/"}) {
    EXPECT_FALSE(shell::Url::parse(text)) << text;
  }
}

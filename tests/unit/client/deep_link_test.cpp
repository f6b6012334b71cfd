#include "app/deep_link.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/handoff_message.h"
#include "shell/single_instance.h"

using namespace std::string_literals;

namespace {

struct Case {
  std::string argument;
  std::optional<std::string> page;
};

const std::optional<std::string> NONE;

// Through the engine's own parser, as the window's load would read them.
const Case CASES[] = {
    // The site origin itself, as the engine serialises it.
    {"https://quillon.test/", "https://quillon.test/"},
    {"https://quillon.test", "https://quillon.test/"},
    {"https://quillon.test/docs/start?tab=2#top", "https://quillon.test/docs/start?tab=2#top"},
    {"HTTPS://QUILLON.TEST/Docs", "https://quillon.test/Docs"},
    {"https://quillon.test:443/x", "https://quillon.test/x"},
    {"https://quillon.test/a/../../b/./c", "https://quillon.test/b/c"},
    {"https://quillon.test/%2e%2e/x", "https://quillon.test/x"},
    {"https://quillon.test/a b?q=c d", "https://quillon.test/a%20b?q=c%20d"},
    {"https://quillon.test/bücher", "https://quillon.test/b%C3%BCcher"},
    {"https://@quillon.test/x", "https://quillon.test/x"},  // empty user information is none
    // Another origin, or the site's with more to it.
    {"http://quillon.test/", NONE},
    {"https://quillon.test:8443/", NONE},
    {"https://user@quillon.test/", NONE},
    {"https://user:pw@quillon.test/", NONE},
    {"https://quillon.test@evil.example/", NONE},
    {"https://quillon.test.evil.example/", NONE},
    {"https://www.quillon.test/", NONE},
    {"https://quillon.test./", NONE},
    {"https://evil.example/?next=https://quillon.test/", NONE},
    {"wss://quillon.test/", NONE},
    {"file:///etc/passwd", NONE},
    {"javascript:alert(1)", NONE},
    {"data:text/html,<p>x</p>", NONE},
    {"app://localhost/splash.html", NONE},
    // Not addresses at all.
    {"", NONE},
    {"--new-window", NONE},
    {"--url=https://quillon.test/", NONE},
    {"/home/user/page.html", NONE},
    {"quillon.test/docs", NONE},
    // Controls the parser would drop unseen, and text that is not UTF-8.
    {"https://quillon.test/a\tb", NONE},
    {"https://quillon.test/a\nb", NONE},
    {"https://quillon.test/\x7F", NONE},
    {"https://quillon.test/\x01", NONE},
    {"https://quillon.test/\xFF", NONE},
    {"quillon://a\r\nb", NONE},

    // quillon: names a path of the site, whatever slashes lead it.
    {"quillon://docs/start?tab=2", "https://quillon.test/docs/start?tab=2"},
    {"quillon:///docs/start?tab=2", "https://quillon.test/docs/start?tab=2"},
    {"quillon:docs/start?tab=2", "https://quillon.test/docs/start?tab=2"},
    {"QUILLON://Docs", "https://quillon.test/Docs"},
    {"quillon:", "https://quillon.test/"},
    {"quillon://", "https://quillon.test/"},
    {"quillon://?tab=2#top", "https://quillon.test/?tab=2#top"},
    {"quillon:#top", "https://quillon.test/#top"},
    // What stands where a host would is a segment of the path, never a host.
    {"quillon://evil.example/x", "https://quillon.test/evil.example/x"},
    {"quillon://user:pw@evil.example:8443/x", "https://quillon.test/user:pw@evil.example:8443/x"},
    {"quillon://\\\\evil.example/x", "https://quillon.test/evil.example/x"},
    {"quillon:https://evil.example/", "https://quillon.test/https://evil.example/"},
    {"quillon:%2F%2Fevil.example/", "https://quillon.test/%2F%2Fevil.example/"},
    {"quillon://docs/../../../etc/passwd", "https://quillon.test/etc/passwd"},
    {"quillon://a b/<c>", "https://quillon.test/a%20b/%3Cc%3E"},
    {"quillonx://docs", NONE},
    {"quillo://docs", NONE},
};

}  // namespace

TEST(DeepLink, OnlyPagesOfTheSiteOrigin) {
  for (const auto& c : CASES) {
    EXPECT_EQ(quillon::deep_link(c.argument), c.page) << c.argument;
  }
}

TEST(DeepLink, TheFirstArgumentThatNamesAPageCountsAndNeverTheProgramsName) {
  struct Launch {
    std::vector<std::string> args;
    std::optional<std::string> page;
  } launches[] = {
      {{}, NONE},
      {{"quillon"}, NONE},
      {{"https://quillon.test/zero"}, NONE},
      {{"quillon", "https://quillon.test/one"}, "https://quillon.test/one"},
      {{"quillon", "--new-window", "https://evil.example/", "quillon://two", "https://quillon.test/three"},
       "https://quillon.test/two"},
      {{"quillon", "https://quillon.test:1/", "/tmp/x"}, NONE},
  };
  for (const auto& l : launches) {
    EXPECT_EQ(quillon::deep_link_of(l.args), l.page) << ::testing::PrintToString(l.args);
  }
}

// The listener cuts a longer message at its cap: what was the end of a page's
// address there names a shorter page, which must not open.
TEST(DeepLink, AHandoffThatFilledTheCapLosesItsLastArgument) {
  const std::string cwd = "/home/user";
  const std::string page = "https://quillon.test/a";
  const auto fill = [&](std::size_t size) {
    std::vector<std::string> args = {"quillon", "--pad=", page};
    args[1] += std::string(size - shell::encode_handoff(cwd, args).size(), 'x');
    EXPECT_EQ(shell::encode_handoff(cwd, args).size(), size);
    return args;
  };
  EXPECT_EQ(quillon::deep_link_of_handoff(fill(shell::HANDOFF_MAX_BYTES - 4), cwd), page);
  EXPECT_EQ(quillon::deep_link_of_handoff(fill(shell::HANDOFF_MAX_BYTES - 3), cwd), NONE);
  EXPECT_EQ(quillon::deep_link_of_handoff(fill(shell::HANDOFF_MAX_BYTES), cwd), NONE);
  // An earlier argument is whole.
  auto args = fill(shell::HANDOFF_MAX_BYTES);
  args.insert(args.begin() + 1, "quillon://b");
  args[2].resize(args[2].size() - args[1].size() - 1);
  EXPECT_EQ(quillon::deep_link_of_handoff(args, cwd), "https://quillon.test/b");
}

// Which host operations pages may call over the page bridge.
//
// A rule is written as an `AccessSpec` (a window glob, whether local pages
// count, a URL pattern for remote pages, and named permission sets) and
// carried in the configuration as an `AccessRule`: the resolved form the
// bridge asks at every call, holding for each granted operation the window
// pattern and the two contexts it is granted in. Resolving parses every
// pattern, once, when the configuration is made; a rule that does not parse
// is an error, so a bad value stops the process before any window exists.
#pragma once

#include <bitset>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/local_content.h"
#include "shell/result.h"

namespace shell {

struct AccessSpec {
  std::string window_pattern;  // glob, e.g. "main"
  bool local_pages = false;    // pages of the application origin
  std::string remote_pattern;  // URL pattern, e.g. "https://example.com/*"
  // Permission names: "GROUP:default" for a group's default set, or one
  // operation's own name ("launcher.open_url").
  std::vector<std::string> permissions;
};

// A glob over window labels: `*` any run of bytes, `?` one byte, `[abc]`,
// `[a-z]` and `[!abc]` one byte of (or not of) a set, and `\` taking the
// next character literally. Matching is whole-text and case-sensitive.
class Glob {
 public:
  static Result<Glob> parse(std::string_view pattern);
  bool matches(std::string_view text) const;
  const std::string& pattern() const { return pattern_; }

 private:
  struct Token {
    enum Kind { Literal, One, Star, Set } kind;
    char c = 0;
    std::bitset<256> set;  // for Set: the bytes it admits, negation applied
  };
  bool match_from(std::size_t t, std::string_view text) const;
  std::string pattern_;
  std::vector<Token> tokens_;
};

// The least URL pattern matcher that is exact, in the sense of the WHATWG URL
// Pattern standard, for patterns shaped "SCHEME://HOST[:PORT]/*" with a
// special scheme and a fixed host: the constructor-string parser leaves
// username, password, search and hash as wildcards, takes the port as given
// (the scheme's default port and no port being the same), and "/*" matches
// every path. So a URL matches when, after the URL Standard has parsed it,
// its scheme, host and port equal the pattern's; user information, path,
// query and fragment play no part. Any other pattern shape is refused at
// parse time rather than matched approximately.
class UrlPattern {
 public:
  static Result<UrlPattern> parse(std::string_view pattern);
  // `url` is any URL text; it is parsed by the URL Standard first.
  bool matches(std::string_view url) const;
  const std::string& pattern() const { return pattern_; }

 private:
  std::string pattern_, scheme_, host_, port_;
};

// The scheme, host and port of a URL as the URL Standard serialises them,
// with the scheme's default port dropped; nullopt for text that is not a
// URL with an authority.
struct UrlOrigin {
  std::string scheme, host, port;
  bool operator==(const UrlOrigin&) const = default;
};
std::optional<UrlOrigin> url_origin(std::string_view url);

enum class PageContext { Local, Remote };

struct Grant {
  const Glob* window = nullptr;
  bool local = false;
  const UrlPattern* remote = nullptr;  // null: no remote page is granted
};

class Access {
 public:
  // `known` lists every operation the platform offers, with its group and
  // whether the group's default permission set holds it. `app_origin` is
  // the application origin ("app://localhost").
  struct Known {
    std::string_view name;
    std::string_view group;
    bool in_default;
    bool local_only = false;  // never granted to remote pages
  };
  static Result<Access> resolve(const AccessSpec& spec, const std::vector<Known>& known, const std::string& app_origin);

  Access(const Access&) = delete;
  Access& operator=(const Access&) = delete;
  Access(Access&&) = default;
  Access& operator=(Access&&) = default;

  // The context a page URL counts as, if any: local for the application
  // origin, remote for a URL the remote pattern matches.
  std::optional<PageContext> context_of(std::string_view page_url) const;
  // Whether `operation` may be called from a page at `page_url` in the
  // window labelled `window`.
  bool allows(std::string_view operation, std::string_view window, std::string_view page_url) const;

  const std::map<std::string, Grant, std::less<>>& grants() const { return grants_; }

 private:
  Access() = default;
  // Held by pointer so that the grants' pointers survive a move.
  std::unique_ptr<Glob> window_;
  std::unique_ptr<UrlPattern> remote_;
  bool local_ = false;
  UrlOrigin app_origin_;
  std::map<std::string, Grant, std::less<>> grants_;
};

// The rule as the configuration carries it: resolved against the platform's
// operations and its application origin, and cheap to copy. A default rule
// grants nothing.
class AccessRule {
 public:
  AccessRule() = default;
  static Result<AccessRule> resolve(const AccessSpec& spec);
  // Null for the default rule.
  const Access* get() const { return access_.get(); }

 private:
  std::shared_ptr<const Access> access_;
};

}  // namespace shell

/*
 * Resolves a written access rule into a table of grants, then answers from that table whether a
 * page may call an operation. Resolving parses the window glob, the remote pattern and the
 * application origin, expands the permission names against the known operations, and stops at the
 * first error, so no partial rule comes out. A question passes only if the operation has a grant,
 * the window label matches and the page's origin is one the grant covers. Origins from both sides
 * are reduced to the same canonical scheme, host and port, so plain string equality decides them.
 */
#include "shell/access.h"

#include "shell/operations.h"
#include "shell/url.h"

namespace shell {

// --- Glob --------------------------------------------------------------------

Result<Glob> Glob::parse(std::string_view pattern) {
  if (pattern.empty()) return make_error("an empty window pattern matches no window");
  Glob glob;
  glob.pattern_ = std::string(pattern);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '*') {
      // Runs of stars mean what one star means; keeping one keeps matching linear.
      if (glob.tokens_.empty() || glob.tokens_.back().kind != Token::Star) glob.tokens_.push_back({Token::Star});
    } else if (c == '?') {
      // One byte, not one character: a letter that UTF-8 encodes in two bytes needs two of these.
      glob.tokens_.push_back({Token::One});
    } else if (c == '\\') {
      // The increment steps onto the escaped byte, so "\*" becomes a literal star and the loop
      // never sees that star as a wildcard.
      if (++i == pattern.size()) return make_error("window pattern \"" + glob.pattern_ + "\" ends in an escape");
      glob.tokens_.push_back({Token::Literal, pattern[i]});
    } else if (c == '[') {
      Token token{Token::Set};
      std::size_t j = i + 1;
      const bool negated = j < pattern.size() && pattern[j] == '!';
      if (negated) ++j;
      bool closed = false;
      bool first = true;
      // A ']' in first place is a member, not the end: "[]a]" admits ']' and 'a'. The '!' has been
      // skipped by then, so "[!]a]" excludes those same two.
      for (; j < pattern.size(); ++j, first = false) {
        unsigned char lo = static_cast<unsigned char>(pattern[j]);
        if (lo == ']' && !first) {
          closed = true;
          break;
        }
        if (lo == '\\') {
          // Leaving here keeps closed false, so a set cut off after a backslash is reported as
          // unclosed.
          if (++j == pattern.size()) break;
          lo = static_cast<unsigned char>(pattern[j]);
        }
        unsigned char hi = lo;
        // A '-' just before the closing bracket is an ordinary member. In "[a-]" the byte after
        // the dash is ']', so 'a' is taken alone and '-' on the next turn; in "[a-c]" all three
        // bytes are taken at once.
        if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
          hi = static_cast<unsigned char>(pattern[j + 2]);
          j += 2;
          if (hi < lo) return make_error("window pattern \"" + glob.pattern_ + "\" has a backwards range");
        }
        // The counter is wider than a byte, so a range that ends at 255 still terminates.
        for (unsigned v = lo; v <= hi; ++v) token.set.set(v);
      }
      if (!closed) return make_error("window pattern \"" + glob.pattern_ + "\" has an unclosed [");
      if (negated) token.set.flip();
      glob.tokens_.push_back(token);
      // Leaves i on the closing bracket; the outer loop's increment then moves past it.
      i = j;
    } else {
      glob.tokens_.push_back({Token::Literal, c});
    }
  }
  return glob;
}

bool Glob::match_from(std::size_t t, std::string_view text) const {
  // Classic single-star backtracking: on a mismatch, let the last star take
  // one more byte. With no nested stars this is linear in practice.
  std::size_t star_t = std::string_view::npos, star_s = 0, s = 0;
  while (s < text.size()) {
    // Tokens can run out while text remains, which counts as a mismatch and falls through to the
    // backtracking. With "*a" on "aba", the star first takes nothing and 'a' matches, but "ba" is
    // left over; the star then grows to "a", then "ab", and the last 'a' matches at the end of the
    // text.
    if (t < tokens_.size()) {
      const Token& token = tokens_[t];
      const auto byte = static_cast<unsigned char>(text[s]);
      if (token.kind == Token::Star) {
        // Remembers where to resume and first lets the star take no bytes. A later star overwrites
        // an earlier one, whose extent is then settled.
        star_t = t++;
        star_s = s;
        continue;
      }
      const bool ok = (token.kind == Token::One) || (token.kind == Token::Literal && token.c == text[s]) ||
                      (token.kind == Token::Set && token.set.test(byte));
      if (ok) {
        ++t;
        ++s;
        continue;
      }
    }
    if (star_t == std::string_view::npos) return false;
    t = star_t + 1;
    s = ++star_s;
  }
  while (t < tokens_.size() && tokens_[t].kind == Token::Star) ++t;
  // The text is used up, so a token left over here still needs a byte: "a?" does not match "a".
  return t == tokens_.size();
}

bool Glob::matches(std::string_view text) const { return match_from(0, text); }

// --- URL origins and the URL pattern ------------------------------------------

namespace {

std::string_view default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "ftp") return "21";
  return {};
}

// Splits an engine serialisation. In it, '@' and ':' inside user
// information are percent-encoded, an IPv6 host is bracketed, and a special
// URL's authority always ends at the first '/'.
std::optional<UrlOrigin> split_origin(const Url& url) {
  if (!url.host()) return std::nullopt;
  const std::string& s = url.str();
  const std::size_t start = url.scheme().size() + 3;  // past "scheme://"
  if (s.compare(url.scheme().size(), 3, "://") != 0) return std::nullopt;
  std::string_view authority = std::string_view(s).substr(start);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority, port;
  // An IPv6 host contains colons itself, so the port is looked for only after the closing bracket,
  // and the brackets stay part of the host.
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return std::nullopt;
      port = authority.substr(close + 2);
    }
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  // A scheme with no default yields an empty string here, so its port, if it has one, is kept.
  if (port == default_port(url.scheme())) port = {};
  return UrlOrigin{url.scheme(), std::string(host), std::string(port)};
}

// A host written the way the URL Standard serialises it: ASCII letters,
// digits, '-' and '.', lower-cased here. Anything else (percent-encoding,
// non-ASCII, IPv6, pattern syntax) would need the URL parser to
// canonicalise; such a pattern is refused instead of being guessed at.
std::optional<std::string> canonical_host(std::string_view host) {
  if (host.empty() || host.size() > 253) return std::nullopt;
  std::string out;
  for (char c : host) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return std::nullopt;
    out.push_back(c);
  }
  // A single trailing dot passes and stays in the host, so "example.com." and "example.com" are
  // different hosts.
  if (out.front() == '.' || out.find("..") != std::string::npos) return std::nullopt;
  return out;
}

// "SCHEME://HOST[:PORT]" without the URL parser, for values fixed at build
// time: the scheme in lower case, a canonical host, a decimal port.
std::optional<UrlOrigin> parse_origin_text(std::string_view text) {
  const auto sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  std::string scheme(text.substr(0, sep));
  for (char c : scheme) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return std::nullopt;
  }
  std::string_view authority = text.substr(sep + 3), port;
  if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
    port = authority.substr(colon + 1);
    authority = authority.substr(0, colon);
    // The length and digit tests come first so that the conversion cannot throw: it sees one to
    // five digits, at most 99999. Leading zeros count towards the five, so "00080" is accepted and
    // "000080" refused.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoul(std::string(port)) > 65535) {
      return std::nullopt;
    }
    while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
  }
  auto host = canonical_host(authority);
  if (!host) return std::nullopt;
  // Must follow the stripping of zeros: for http, "00080" becomes "80" and only then compares
  // equal to the default and is dropped.
  if (port == default_port(scheme)) port = {};
  return UrlOrigin{std::move(scheme), std::move(*host), std::string(port)};
}

}  // namespace

std::optional<UrlOrigin> url_origin(std::string_view url) {
  auto parsed = Url::parse(url);
  if (!parsed) return std::nullopt;
  return split_origin(*parsed);
}

Result<UrlPattern> UrlPattern::parse(std::string_view pattern) {
  auto refuse = [&](const std::string& why) {
    return make_error("remote URL pattern \"" + std::string(pattern) + "\": " + why);
  };
  if (!pattern.ends_with("/*")) return refuse("only patterns of every path of one origin (ORIGIN/*) are supported");
  std::string origin_text(pattern.substr(0, pattern.size() - 2));
  const auto sep = origin_text.find("://");
  // Only the scheme is lowered here, because parse_origin_text refuses capitals in it; the host is
  // lowered by canonical_host.
  for (std::size_t i = 0; i < sep && sep != std::string::npos; ++i) {
    if (origin_text[i] >= 'A' && origin_text[i] <= 'Z') origin_text[i] = char(origin_text[i] - 'A' + 'a');
  }
  // The default-port table doubles as the list of accepted schemes: one without an entry is
  // refused.
  if (sep == std::string::npos || default_port(std::string_view(origin_text).substr(0, sep)).empty()) {
    return refuse("the scheme must be one of http, https, ws, wss, ftp");
  }
  // The standard canonicalises a pattern's fixed host and port as the URL
  // parser would; for the canonical text accepted here that is lower-casing
  // the host and dropping the scheme's default port.
  auto origin = parse_origin_text(origin_text);
  if (!origin) return refuse("expected SCHEME://HOST[:PORT]/* with a plain host name");
  // A host the URL Standard does not keep as written would match nothing:
  // a numeric one ("1", "0x7f.1") is an address, and a label that is not
  // valid punycode ("xn--f") is refused.
  const std::string port_text = origin->port.empty() ? "" : ":" + origin->port;
  if (url_origin(origin->scheme + "://" + origin->host + port_text + "/") != origin) {
    return refuse("the host \"" + origin->host + "\" is not one the URL Standard keeps as written");
  }
  UrlPattern p;
  p.pattern_ = std::string(pattern);
  p.scheme_ = origin->scheme;
  p.host_ = origin->host;
  p.port_ = origin->port;
  return p;
}

bool UrlPattern::matches(std::string_view url) const {
  auto origin = url_origin(url);
  return origin && origin->scheme == scheme_ && origin->host == host_ && origin->port == port_;
}

// --- The resolved rule ----------------------------------------------------------

Result<Access> Access::resolve(const AccessSpec& rule, const std::vector<Known>& known, const std::string& app_origin) {
  auto window = Glob::parse(rule.window_pattern);
  if (!window) return window.error();
  Access access;
  access.window_ = std::make_unique<Glob>(std::move(window).value());
  if (!rule.remote_pattern.empty()) {
    auto remote = UrlPattern::parse(rule.remote_pattern);
    if (!remote) return remote.error();
    access.remote_ = std::make_unique<UrlPattern>(std::move(remote).value());
  }
  access.local_ = rule.local_pages;
  auto local_origin = parse_origin_text(app_origin);
  if (!local_origin) return make_error("the application origin \"" + app_origin + "\" does not parse");
  access.app_origin_ = std::move(*local_origin);

  // Copies raw addresses, so window_ and remote_ must already be set and must not be replaced
  // afterwards.
  const Grant grant{access.window_.get(), access.local_, access.remote_.get()};
  const auto grant_for = [&grant](const Known& op) {
    Grant g = grant;
    if (op.local_only) g.remote = nullptr;
    return g;
  };
  for (const auto& permission : rule.permissions) {
    bool found = false;
    if (permission.ends_with(":default")) {
      const std::string_view group = std::string_view(permission).substr(0, permission.size() - 8);
      for (const auto& op : known) {
        if (op.group != group) continue;
        // Set before the default test, so a group that exists but has no default operations is a
        // valid permission that grants nothing, not an unknown one.
        found = true;
        if (op.in_default) access.grants_[std::string(op.name)] = grant_for(op);
      }
    } else {
      for (const auto& op : known) {
        if (op.name != permission) continue;
        found = true;
        // An operation named outright is granted even if its group's default set leaves it out.
        // Naming it twice, or also through its group, stores the same grant again.
        access.grants_[std::string(op.name)] = grant_for(op);
      }
    }
    if (!found) return make_error("unknown permission \"" + permission + "\"");
  }
  return access;
}

std::optional<PageContext> Access::context_of(std::string_view page_url) const {
  auto origin = url_origin(page_url);
  if (!origin) return std::nullopt;
  // Tested before the remote pattern, so a page that fits both counts as local.
  if (*origin == app_origin_) return PageContext::Local;
  if (remote_ && remote_->matches(page_url)) return PageContext::Remote;
  return std::nullopt;
}

bool Access::allows(std::string_view operation, std::string_view window, std::string_view page_url) const {
  const auto it = grants_.find(operation);
  if (it == grants_.end()) return false;
  const Grant& grant = it->second;
  if (!grant.window->matches(window)) return false;
  const auto context = context_of(page_url);
  if (!context) return false;
  // A local page is decided by the local flag alone; the remote pattern is not tried when that
  // flag is off.
  if (*context == PageContext::Local) return grant.local;
  // The grant's own pointer is asked, not just the context: it is null for a local-only operation
  // even when the page fits the rule's remote pattern.
  return grant.remote && grant.remote->matches(page_url);
}

namespace {

// The bridge's table in the form a rule is resolved against.
std::vector<Access::Known> known_operations() {
  // The entries hold views of the names; resolving copies the granted names into its map, so this
  // list need not outlive the call.
  std::vector<Access::Known> known;
  for (const auto& op : operations()) known.push_back({op.name, op.group, op.in_default, op.local_only});
  return known;
}

}  // namespace

Result<AccessRule> AccessRule::resolve(const AccessSpec& spec) {
  auto access = Access::resolve(spec, known_operations(), application_origin());
  if (!access) return access.error();
  AccessRule rule;
  // Moving the Access moves its owning pointers but not the patterns they point to, so the grants
  // stay valid. Copies of the rule then share this one constant object.
  rule.access_ = std::make_shared<const Access>(std::move(access).value());
  return rule;
}

}  // namespace shell

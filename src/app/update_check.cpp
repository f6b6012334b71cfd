#include "app/update_check.h"

#include <exception>
#include <thread>
#include <utility>

#include "app/embedded.h"
#include "app/site.h"
#include "shell/https_get.h"
#include "shell/page_store.h"
#include "shell/strict_json.h"
#include "shell/utf8.h"

namespace quillon {

namespace embedded {
// Mozilla's root set as the build machine's ca-certificates package ships
// it, plus the extra test root of test builds; generated at build time.
extern const shell::PageStore ROOT_CERTIFICATES;
}  // namespace embedded

std::atomic<bool> UPDATE_CHECK_STARTED{false};

namespace {

constexpr std::string_view PLACEHOLDER = "__VER__";

// The banner of this run, from the run's one check; main thread only. It is
// never fetched again: a new run checks anew.
struct KeptBanner {
  std::optional<std::string> script;
  bool closed = false;
};

KeptBanner& kept_banner() {
  static KeptBanner banner;
  return banner;
}

// Takes away the banner a page still shows from before it was closed.
constexpr std::string_view BANNER_REMOVAL_SCRIPT =
    "(function(){var b=window.__quillonUpdateBanner;if(b&&b.parentNode)b.parentNode.removeChild(b);})();";

bool is_site_page(const shell::Url& url) {
  // Byte for byte: scheme, port, path and query are not looked at.
  const auto& host = url.host();
  return host && *host == SITE_HOST;
}
constexpr std::size_t POSITIONS_COMPARED = 3;

struct CodePoint {
  char32_t value;
  std::size_t size;
};

// `text` must be well-formed UTF-8 (see shell::to_valid_utf8) and `i` the start
// of a code point in it.
CodePoint code_point_at(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return char32_t(static_cast<unsigned char>(text[i + k])); };
  const char32_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  if (lead < 0xE0) return {((lead & 0x1F) << 6) | (byte(1) & 0x3F), 2};
  if (lead < 0xF0) return {((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F), 3};
  return {((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F), 4};
}

std::size_t last_code_point_start(std::string_view text) {
  std::size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  return i;
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::uint32_t piece_value(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return 0;
  std::uint64_t value = 0;
  for (const char c : piece) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + std::uint64_t(c - '0');
    if (value > 0xFFFF'FFFFu) return 0;
  }
  return std::uint32_t(value);
}

std::string local_version_text(const shell::SemVer& version) {
  // The pre-release and build labels take no part in the comparison.
  return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

void append_unicode_escape(std::string& out, char32_t c) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(c >> shift) & 0xF];
}

}  // namespace

std::vector<std::uint32_t> version_parts(std::string_view text) {
  // Ill-formed bytes count as "any other character" either way; making them
  // U+FFFD first lets the trimming walk whole code points.
  const std::string valid = shell::to_valid_utf8(text);
  std::string_view rest = valid;
  while (!rest.empty()) {
    const CodePoint first = code_point_at(rest, 0);
    if (!is_white_space(first.value)) break;
    rest.remove_prefix(first.size);
  }
  while (!rest.empty()) {
    const std::size_t start = last_code_point_start(rest);
    if (!is_white_space(code_point_at(rest, start).value)) break;
    rest.remove_suffix(rest.size() - start);
  }
  while (rest.starts_with('v')) rest.remove_prefix(1);

  std::vector<std::uint32_t> parts;
  while (true) {
    const std::size_t dot = rest.find('.');
    parts.push_back(piece_value(rest.substr(0, dot)));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return parts;
}

bool is_newer_version(std::string_view remote, std::string_view local) {
  const auto theirs = version_parts(remote);
  const auto ours = version_parts(local);
  for (std::size_t i = 0; i < POSITIONS_COMPARED; ++i) {
    const std::uint32_t a = i < theirs.size() ? theirs[i] : 0;
    const std::uint32_t b = i < ours.size() ? ours[i] : 0;
    if (a != b) return a > b;
  }
  return false;
}

std::string js_string_literal(std::string_view text) {
  const std::string valid = shell::to_valid_utf8(text);
  std::string out = "\"";
  out.reserve(valid.size() + 2);
  for (std::size_t i = 0; i < valid.size();) {
    const CodePoint c = code_point_at(valid, i);
    switch (c.value) {
      case '"':
        out += "\\\"";
        break;
      case '\'':
        out += "\\'";
        break;
      case '\\':
        out += "\\\\";
        break;
      // "<", ">" and "&" could open "</script>", "<!--" or an entity if the
      // script ever sits inside HTML; the two separators end a line in
      // older JavaScript engines.
      case '<':
      case '>':
      case '&':
      case 0x2028:
      case 0x2029:
        append_unicode_escape(out, c.value);
        break;
      default:
        if (c.value < 0x20 || (c.value >= 0x7F && c.value <= 0x9F)) {
          append_unicode_escape(out, c.value);
        } else {
          out.append(valid, i, c.size);
        }
    }
    i += c.size;
  }
  out += '"';
  return out;
}

std::string update_banner_script(std::string_view version) {
  // The placeholder stands where a string literal goes, so the version
  // enters the script as exactly one literal and the page only ever sees it
  // as text. One pass: nothing in the inserted literal is looked at again.
  const std::string literal = js_string_literal(version);
  const std::string_view script = embedded::UPDATE_BANNER_SCRIPT;
  std::string out;
  out.reserve(script.size() + literal.size());
  std::size_t from = 0;
  while (true) {
    const std::size_t at = script.find(PLACEHOLDER, from);
    if (at == std::string_view::npos) break;
    out.append(script, from, at - from);
    out += literal;
    from = at + PLACEHOLDER.size();
  }
  out.append(script, from);
  return out;
}

std::optional<std::string> update_banner_for(std::string_view manifest_text, const shell::SemVer& local) {
  const auto manifest = shell::StrictJson::parse(manifest_text);
  if (!manifest) return std::nullopt;
  const auto member = manifest->member("version");
  if (!member) return std::nullopt;
  const auto remote = member->string();
  if (!remote) return std::nullopt;
  if (!is_newer_version(*remote, local_version_text(local))) return std::nullopt;
  // Exactly as published: not trimmed, a leading "v" kept.
  return update_banner_script(*remote);
}

std::optional<std::string> fetch_update_banner(const std::string& url, const shell::SemVer& local,
                                               std::string_view roots_pem) {
  shell::HttpsGetOptions options;
  options.roots_pem = roots_pem;
  options.user_agent = "Quillon/" + local.str();
  options.deadline = UPDATE_CHECK_DEADLINE;
  const auto response = shell::https_get(url, options);
  if (!response) return std::nullopt;
  return update_banner_for(response->text, local);
}

std::string_view builtin_root_certificates() {
  static const std::string roots = embedded::ROOT_CERTIFICATES.inflate("/roots.pem").value_or("");
  return roots;
}

void run_update_check(const shell::AppHandle& app, const std::string& window) {
  const std::string url = std::string(SITE_ORIGIN) + std::string(UPDATE_MANIFEST_PATH);
  auto script = fetch_update_banner(url, app.config().package.version, builtin_root_certificates());
  if (!script) return;
  app.run_on_main(
      [app, window, script = std::move(*script)]() mutable { keep_update_banner(app, window, std::move(script)); });
}

void keep_update_banner(const shell::AppHandle& app, const std::string& window, std::string script) {
  auto& kept = kept_banner();
  if (kept.closed || kept.script) return;
  // Whatever page the window shows by now gets the banner.
  if (const auto shown = app.window(window)) (void)shown->eval_own(script);
  kept.script = std::move(script);
}

void update_banner_page_load(const shell::Window& window, shell::PageLoad kind, const shell::Url& url) {
  const auto& kept = kept_banner();
  if (kind != shell::PageLoad::Finished || !is_site_page(url)) return;
  if (kept.closed) {
    (void)window.eval_own(std::string(BANNER_REMOVAL_SCRIPT));
  } else if (kept.script) {
    // A page that still has it (one back from the page cache) keeps the one it has.
    (void)window.eval_own(*kept.script);
  }
}

void update_banner_message(std::string_view message) {
  if (message != UPDATE_BANNER_CLOSED) return;
  auto& kept = kept_banner();
  kept.closed = true;
  kept.script.reset();
}

void update_check_trigger(const shell::Window& window, shell::PageLoad kind, const shell::Url& url) {
  if (kind != shell::PageLoad::Finished) return;
  if (!is_site_page(url)) return;
  if (UPDATE_CHECK_STARTED.exchange(true)) return;
  // If the system will not give us a thread, this run goes without the
  // check: the flag stays set, as it would after any other failure, so no
  // later page load tries again.
  try {
    std::thread(run_update_check, window.app(), window.label()).detach();
  } catch (const std::exception&) {
  }
}

}  // namespace quillon

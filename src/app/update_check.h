// The native update check: once per run, right after the first page of the
// site has finished loading, a thread of its own reads the site's update
// manifest and, if it names a newer client, has the main window show the
// update banner, and show it again on every later page of the site until
// the user closes it. Every failure on the way is silent.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/semver.h"
#include "shell/url.h"

namespace quillon {

inline constexpr std::string_view UPDATE_MANIFEST_PATH = "/download/updates/manifest.json";
// The whole request, from issuing it to the last byte of the manifest.
inline constexpr std::chrono::milliseconds UPDATE_CHECK_DEADLINE = std::chrono::seconds(5);

// Set by one atomic exchange when the check starts; never cleared.
extern std::atomic<bool> UPDATE_CHECK_STARTED;

// Asked at every page-load event of the main window (main thread).
void update_check_trigger(const shell::Window& window, shell::PageLoad kind, const shell::Url& url);

// The check itself, on its own thread: fetch, compare, ask for the banner
// in the window labelled `window` (the one whose page load started it).
void run_update_check(const shell::AppHandle& app, const std::string& window);

// What the banner's close button posts to the main window.
inline constexpr std::string_view UPDATE_BANNER_CLOSED = "update-banner-closed";

// Main thread. The check found a newer client: its banner goes to the page
// the window labelled `window` shows now, and is kept for the pages that
// follow.
void keep_update_banner(const shell::AppHandle& app, const std::string& window, std::string script);
// Main thread, at every page-load event of the main window that did not
// fail: a site page that has finished loading gets the kept banner or, once
// the banner is closed, loses one it has kept from before.
void update_banner_page_load(const shell::Window& window, shell::PageLoad kind, const shell::Url& url);
// Main thread, at every message from the main window's own scripts: the
// banner's close button was clicked, and no page of this run shows it again.
void update_banner_message(std::string_view message);

// Fetches the manifest at `url`, trusting only `roots_pem`, and returns the
// banner script if it names a version newer than `local`; nothing otherwise.
std::optional<std::string> fetch_update_banner(const std::string& url, const shell::SemVer& local,
                                               std::string_view roots_pem);

// The same decision for a manifest already read.
std::optional<std::string> update_banner_for(std::string_view manifest_text, const shell::SemVer& local);

// Version text to numbers: Unicode white space trimmed, every leading "v"
// dropped, split at each "."; a piece is an optional "+" and decimal digits
// up to 4294967295, and anything else is 0.
std::vector<std::uint32_t> version_parts(std::string_view text);

// Whether `remote` is newer than `local` in the first three positions
// (missing ones count as 0; later ones are ignored).
bool is_newer_version(std::string_view remote, std::string_view local);

// `text` as one double-quoted JavaScript string literal that is safe anywhere
// in a script, inline in HTML included: quotes, backslash, every control
// character, "<", ">", "&", U+2028 and U+2029 are escaped, and ill-formed
// UTF-8 becomes U+FFFD.
std::string js_string_literal(std::string_view text);

// The banner script for `version`, which the page shows as text. It runs in
// the client's own script world (shell::Window::eval_own).
std::string update_banner_script(std::string_view version);

// The root certificate authorities built into the client.
std::string_view builtin_root_certificates();

}  // namespace quillon

#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace quillon {

inline constexpr const char* MAIN_WINDOW_LABEL = "main";

// "window.__QL_APP_VERSION__='1.0.1';" for the configured version.
std::string version_script(const shell::SemVer& version);

// The window opens on the splash page, which leads to `first_page` (a page
// of the site, app/deep_link.h) or, without one, to the site root.
shell::Result<void> create_main_window(const shell::AppHandle& app,
                                       const std::optional<std::string>& first_page = std::nullopt);
// Brings the main window back (shown, not minimised, focused), if it exists.
void show_main_window(const shell::AppHandle& app);
// Loads a page of the site in the main window now, as any load is: through
// the window's navigation policy. Anything but an address of the site
// origin is ignored.
void open_in_main_window(const shell::AppHandle& app, const std::string& site_url);

// The splash page's address: it leads to `then` (which the page checks
// again: it goes only to the site origin), or to the site root.
std::string splash_url(const std::optional<std::string>& then);

// What the main window does when its web process has ended.
enum class Recovery {
  Reload,      // show the page it showed again
  Fallback,    // start afresh from the fallback page, which leads to the site root
  ErrorPanel,  // the fresh start died too: wait for the user's retry
};

// Reloading a page that kills its web process on every load would loop for
// ever; a few deaths in a short time without a page that loaded in between
// end the reloading. Main thread only.
class WebProcessRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int DEATHS_BEFORE_FALLBACK = 3;
  static constexpr Clock::duration WINDOW = std::chrono::minutes(1);

  Recovery on_gone(Clock::time_point now);
  // A page loaded to the end: whatever died before was not that page's doing.
  void on_page_loaded();

 private:
  std::deque<Clock::time_point> deaths_;
  bool fell_back_ = false;
};

// True for an address of the site origin itself: https, the site host, the
// default port, no user information.
bool is_site_url(std::string_view url);

// The address the error panel's retry loads for a failed one: that address
// if it is the site's, else the site root.
std::string retry_url(std::string_view failed);

// The splash page in its error mode, offering a retry of `retry` (which the
// page checks again: it goes only to the site origin).
std::string error_panel_url(std::string_view retry);

// What the main window shows for a failed main-frame load: the error panel's
// address, or nothing (the page stays, or the failure is not the site's).
std::optional<std::string> error_panel_for(const shell::LoadFailure& failure);

}  // namespace quillon

#include "app/main_window.h"

#include <memory>

#include "app/embedded.h"
#include "app/navigation.h"
#include "app/site.h"
#include "app/splash_frame.h"
#include "app/update_check.h"

namespace quillon {
namespace {

// What the main window's hooks remember between calls; main thread only.
struct MainWindowState {
  WebProcessRecovery recovery;
  bool failed = false;  // the current load failed, or its process died
};

// One of the embedded pages, or no page yet.
bool is_ours(std::string_view url) { return url.empty() || url.starts_with(std::string(APP_ORIGIN) + "/"); }

std::string percent_encode(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += char(c);
    } else {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  return out;
}

shell::FirstPaint::Rgb rgb(std::uint32_t colour) {
  return {std::uint8_t(colour >> 16), std::uint8_t(colour >> 8), std::uint8_t(colour)};
}

// What the window paints itself until the splash page has drawn: the page's
// first frame, its background and its logo, where the page puts them, in
// the desktop's light or dark appearance as the page itself follows it.
shell::FirstPaint splash_first_paint() {
  static_assert(splash::LOGO_SIZE % 2 == 0 && splash::CARD_HEIGHT % 2 == 0,
                "the logo's place from the centre is a whole number of pixels");
  shell::FirstPaint paint;
  paint.background = rgb(splash::BACKGROUND);
  paint.pictures = {{1, embedded::SPLASH_LOGO}, {2, embedded::SPLASH_LOGO_2X}};
  paint.dark = shell::FirstPaint::Look{rgb(splash::BACKGROUND_DARK),
                                       {{1, embedded::SPLASH_LOGO_DARK}, {2, embedded::SPLASH_LOGO_DARK_2X}}};
  paint.width = paint.height = splash::LOGO_SIZE;
  // The card is centred and the logo sits at its top, centred across.
  paint.left = -splash::LOGO_SIZE / 2;
  paint.top = -splash::CARD_HEIGHT / 2;
  paint.min_content_height = splash::SHORT_HEIGHT + 1;
  return paint;
}

}  // namespace

std::string version_script(const shell::SemVer& version) {
  return "window.__QL_APP_VERSION__='" + version.str() + "';";
}

Recovery WebProcessRecovery::on_gone(Clock::time_point now) {
  while (!deaths_.empty() && now - deaths_.front() >= WINDOW) deaths_.pop_front();
  if (deaths_.empty()) fell_back_ = false;
  deaths_.push_back(now);
  if (deaths_.size() < DEATHS_BEFORE_FALLBACK) return Recovery::Reload;
  if (!fell_back_) {
    fell_back_ = true;
    return Recovery::Fallback;
  }
  return Recovery::ErrorPanel;
}

void WebProcessRecovery::on_page_loaded() {
  deaths_.clear();
  fell_back_ = false;
}

bool is_site_url(std::string_view url) {
  // Engine-serialised text: the origin is followed by the path's "/", so a
  // port, user information or a longer host cannot pass this prefix.
  const std::string prefix = std::string(SITE_ORIGIN) + "/";
  if (!url.starts_with(prefix)) return false;
  auto parsed = shell::Url::from_serialised(std::string(url));
  return parsed && parsed->scheme() == "https" && parsed->host() == std::string(SITE_HOST);
}

std::string retry_url(std::string_view failed) { return is_site_url(failed) ? std::string(failed) : site_root_url(); }

std::string splash_url(const std::optional<std::string>& then) {
  std::string url = std::string(APP_ORIGIN) + "/splash.html";
  if (then) url += "?open=" + percent_encode(*then);
  return url;
}

std::string error_panel_url(std::string_view retry) {
  return std::string(APP_ORIGIN) + "/splash.html?failed=" + percent_encode(retry);
}

std::optional<std::string> error_panel_for(const shell::LoadFailure& failure) {
  using Kind = shell::LoadFailure::Kind;
  switch (failure.kind) {
    case Kind::Cancelled:
      return std::nullopt;
    case Kind::Refused:
      // Refusing an address normally leaves the user on the page they had.
      // Our own pages only ever lead to the site, and what they leave behind
      // is the splash faded out or the fallback's empty body: a load refused
      // on its way there (a site root that redirects off the site) would
      // leave a blank window. The engine does not say which site address the
      // refused redirect came from, so the retry starts at the site root.
      if (!is_ours(failure.shown_uri)) return std::nullopt;
      return error_panel_url(retry_url(failure.uri));
    case Kind::Tls:
    case Kind::Network:
      // Only the site's own loads: the panel names the site and retries it.
      if (!is_site_url(failure.uri)) return std::nullopt;
      return error_panel_url(failure.uri);
  }
  return std::nullopt;
}

void show_main_window(const shell::AppHandle& app) {
  auto window = app.window(MAIN_WINDOW_LABEL);
  if (!window) return;
  window->show();
  window->unminimise();
  window->focus();
}

void open_in_main_window(const shell::AppHandle& app, const std::string& site_url) {
  auto window = app.window(MAIN_WINDOW_LABEL);
  if (window && is_site_url(site_url)) window->load(site_url);
}

shell::Result<void> create_main_window(const shell::AppHandle& app, const std::optional<std::string>& first_page) {
  shell::WindowSpec spec;
  spec.label = MAIN_WINDOW_LABEL;
  spec.title = "Quillon";
  spec.width = 1442;
  spec.height = 902;
  spec.min_width = 1200;
  spec.min_height = 760;
  spec.resizable = true;
  spec.centred = true;
  spec.remember_as = "main";
  // The splash probes the site and fades, then goes to the page a launch
  // asked for, or to the root: the page asked for is the first the window
  // shows. A web process that dies before the splash hands over starts it
  // again with the same page to go to.
  spec.url = splash_url(first_page);
  // The splash's probe and the page after it both go to the site, over one
  // connection that is opened before the splash is up to ask.
  spec.connect_early = site_root_url();
  spec.first_paint = splash_first_paint();
  // The site's pages may give the window a menu bar through the page API.
  spec.room_for_menu_bar = true;
  spec.init_scripts = {
      {version_script(app.config().package.version), true},
      {std::string(embedded::PAGE_SCRIPT), true},
  };
  auto state = std::make_shared<MainWindowState>();
  spec.on_page_load = [state](const shell::Window& window, shell::PageLoad kind, const shell::Url& url) {
    if (kind == shell::PageLoad::Started) {
      state->failed = false;
    } else if (!state->failed && !is_ours(url.str())) {
      state->recovery.on_page_loaded();
    }
    update_check_trigger(window, kind, url);
    if (!state->failed) update_banner_page_load(window, kind, url);
  };
  spec.on_own_message = [](const shell::Window&, const std::string& message) { update_banner_message(message); };
  spec.on_navigation = [policy_app = app](const shell::Url& url) { return navigation_policy(policy_app, url); };
  spec.shown_hosts = stay_hosts();
  spec.on_load_failed = [state](const shell::Window& window, const shell::LoadFailure& failure) {
    state->failed = true;
    if (auto panel = error_panel_for(failure)) {
      window.load(std::move(*panel));
      return true;
    }
    // A stopped or refused load leaves the page as it was. Any other failure
    // is not the site's, and the engine's own page says what went wrong.
    using Kind = shell::LoadFailure::Kind;
    return failure.kind == Kind::Cancelled || failure.kind == Kind::Refused;
  };
  spec.on_web_process_gone = [state, initial = spec.url](const shell::Window& window, shell::WebProcessExit,
                                                         const std::string& shown) {
    state->failed = true;
    switch (state->recovery.on_gone(WebProcessRecovery::Clock::now())) {
      case Recovery::Reload:
        if (shown.empty()) {
          window.load(initial);
        } else {
          window.reload();
        }
        break;
      case Recovery::Fallback:
        window.load(std::string(APP_ORIGIN) + "/index.html");
        break;
      case Recovery::ErrorPanel:
        window.load(error_panel_url(retry_url(shown)));
        break;
    }
  };
  auto window = app.create_window(std::move(spec));
  if (!window) return window.error();
  return {};
}

}  // namespace quillon

// Backend contract (shell/backend_contract.cmake): a backend defines what this header declares.
// Web-view windows. A Window is a handle by label: it stays valid after the
// window closes, and requests on a closed window do nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/first_paint.h"
#include "shell/result.h"
#include "shell/url.h"

namespace shell {

class AppCore;
class AppHandle;

enum class PageLoad { Started, Finished };

struct InitScript {
  std::string source;
  bool main_frame_only = true;
};

class Window;

// Why a window's web process ended. The window stays; its view is empty until
// something is loaded into it again.
enum class WebProcessExit { Crashed, ExceededMemory, Terminated };

// A load of the main frame that did not complete.
struct LoadFailure {
  enum class Kind {
    Cancelled,  // replaced by another navigation, or stopped
    Refused,    // ended by a policy decision: the navigation hook said no, a download
    Tls,        // the server's certificate was not acceptable
    Network,    // everything else: no connection, a dropped one, too many redirects
  };
  Kind kind = Kind::Network;
  std::string uri;        // the address that failed, as the engine names it
  std::string shown_uri;  // the page the window still shows; empty if none yet
};

struct WindowSpec {
  std::string label;
  std::string title;
  int width = 800, height = 600;  // inner (content) size, logical pixels
  int min_width = 0, min_height = 0;
  bool resizable = true;
  bool centred = false;
  std::string url;                        // initial address
  std::vector<InitScript> init_scripts;   // run at document start, in order
  std::optional<FirstPaint> first_paint;  // none: the window is blank until its page draws
  // Whether the window keeps room above its page for a menu bar that its
  // page may give it (shell/menu_places.h); a window without refuses one.
  bool room_for_menu_bar = false;
  // The name under which the window's size, maximised state and page zoom
  // are kept from one run to the next (shell/window_state.h): a plain
  // lower-case word; empty, the window opens as this WindowSpec says every time.
  std::string remember_as;
  // Every load of the web view, on the main thread.
  std::function<void(const Window&, PageLoad, const Url&)> on_page_load;
  // Asked on the main thread about what the window itself shows: its main
  // frame's navigations and requests for a new window (which, when allowed,
  // load in this window). Frames inside a page load in their frame without
  // asking. A navigation someone clicked is asked before its request. Any
  // other main-frame web address whose host is not in `shown_hosts` is
  // stopped before its request and only then asked about, at most once in
  // a few seconds (shell/unasked_launches.h). False cancels it.
  std::function<bool(const Url&)> on_navigation;
  // With on_navigation: the hosts whose http(s) pages the window shows,
  // exactly those the hook lets in. Their pages load without waiting for
  // the hook; every other web page of the main frame is stopped first.
  std::vector<std::string> shown_hosts;
  // An https address whose server the window's first page asks for at once
  // (empty: none). The connection to it is opened while the window's web
  // process is still starting, so the page's first request finds it ready
  // instead of paying for the TCP and TLS handshakes after the process is up.
  std::string connect_early;
  // The web process behind the window ended, for whatever reason; `shown_uri`
  // is the page it showed (empty if none). Main thread.
  std::function<void(const Window&, WebProcessExit, const std::string& shown_uri)> on_web_process_gone;
  // A main-frame load failed; main thread. Answer true when the client shows
  // something of its own instead, so the engine shows no error page.
  std::function<bool(const Window&, const LoadFailure&)> on_load_failed;
  // What the client's own scripts (Window::eval_own) post to it with
  // `window.webkit.messageHandlers.own.postMessage(text)`: the text, on the
  // main thread. Neither the page's scripts nor its frames can reach this.
  std::function<void(const Window&, const std::string& message)> on_own_message;
};

struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

class Window {
 public:
  Window(std::shared_ptr<AppCore> core, std::string label) : core_(std::move(core)), label_(std::move(label)) {}

  const std::string& label() const { return label_; }
  AppHandle app() const;

  // Requests: at once on the main thread, queued in order from elsewhere.
  void show() const;
  void unminimise() const;
  void focus() const;
  // Loads `url` in the web view, starting its web process again if it ended.
  void load(std::string url) const;
  // Reloads the page shown, starting its web process again if it ended.
  void reload() const;
  // Queues a script to the web view; the result is ignored.
  Result<void> eval(std::string script) const;
  // Queues a script to the main frame's document in the client's own script
  // world: it shares the page's document but none of its scripts, which can
  // neither see nor patch what it defines. The result is ignored.
  Result<void> eval_own(std::string script) const;

  // Main thread only.
  std::string title() const;
  Size inner_size() const;
  std::string url() const;

 private:
  std::shared_ptr<AppCore> core_;
  std::string label_;
};

}  // namespace shell

// Web-view windows. A Window is a handle by label: it stays valid after the
// window closes, and requests on a closed window do nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

struct WindowSpec {
  std::string label;
  std::string title;
  int width = 800, height = 600;          // inner (content) size, logical pixels
  int min_width = 0, min_height = 0;
  bool resizable = true;
  bool centred = false;
  std::string url;                        // initial address
  std::vector<InitScript> init_scripts;   // run at document start, in order
  // Every load of the web view, on the main thread.
  std::function<void(const Window&, PageLoad, const Url&)> on_page_load;
  // Asked on the main thread before every navigation, main frame and
  // subframes alike; false cancels it.
  std::function<bool(const Url&)> on_navigation;
};

struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

class Window {
 public:
  Window(std::shared_ptr<AppCore> core, std::string label)
      : core_(std::move(core)), label_(std::move(label)) {}

  const std::string& label() const { return label_; }
  AppHandle app() const;

  // Requests: at once on the main thread, queued in order from elsewhere.
  void show() const;
  void unminimise() const;
  void focus() const;
  // Queues a script to the web view; the result is ignored.
  Result<void> eval(std::string script) const;

  // Main thread only.
  std::string title() const;
  Size inner_size() const;
  std::string url() const;

 private:
  std::shared_ptr<AppCore> core_;
  std::string label_;
};

}  // namespace shell

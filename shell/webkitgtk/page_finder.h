// Internal to the Linux backends: what a window's find bar asks of the
// engine, the same for both toolkits' bars. The page is searched as the text
// changes, without regard to case and round its end, and the bar is told
// how many matches there are, in words.
#pragma once

#include <functional>
#include <string>

#include "shell/linux/gobject_ptr.h"
#include "shell/webkitgtk/web_view.h"

namespace shell {

class PageFinder {
 public:
  // `show_count` gets what the bar shows beside its text.
  PageFinder(WebKitWebView* view, std::function<void(const std::string&)> show_count);
  ~PageFinder();
  PageFinder(const PageFinder&) = delete;
  PageFinder& operator=(const PageFinder&) = delete;

  // Empty text ends the search.
  void search(const char* text);
  void next() const;
  void previous() const;
  void finish() const;

 private:
  GObjectPtr<WebKitFindController> controller_;
  std::function<void(const std::string&)> show_count_;
};

}  // namespace shell

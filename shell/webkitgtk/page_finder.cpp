/*
 * Passes a find bar's text to WebKit's find controller, whose signals later come back to the
 * callbacks connected here and become the words handed to show_count_.
 */
#include "shell/webkitgtk/page_finder.h"

#include "shell/ui_text.h"

namespace shell {
namespace {

constexpr guint MAX_MATCHES = 1000;

}  // namespace

// The getter only lends the controller, so the reference taken here keeps it alive for the
// destructor even if the view goes first.
PageFinder::PageFinder(WebKitWebView* view, std::function<void(const std::string&)> show_count)
    : controller_(WEBKIT_FIND_CONTROLLER(g_object_ref(webkit_web_view_get_find_controller(view)))),
      show_count_(std::move(show_count)) {
  g_signal_connect(controller_.get(), "counted-matches", G_CALLBACK(+[](WebKitFindController*, guint n, gpointer p) {
                     auto& finder = *static_cast<PageFinder*>(p);
                     // Exactly 1000 matches are shown as a number; anything above means only "more
                     // than the cap", so the cap is shown instead.
                     if (n > MAX_MATCHES) {
                       finder.show_count_(text::fill(text::FIND_TOO_MANY, std::to_string(MAX_MATCHES)));
                     } else {
                       finder.show_count_(n == 0 ? std::string(text::FIND_NO_MATCH)
                                                 : text::fill(text::FIND_MATCHES, std::to_string(n)));
                     }
                   }),
                   this);
  g_signal_connect(controller_.get(), "failed-to-find-text", G_CALLBACK(+[](WebKitFindController*, gpointer p) {
                     static_cast<PageFinder*>(p)->show_count_(text::FIND_NO_MATCH);
                   }),
                   this);
}

// The handlers hold a bare `this`, and the controller can outlive the finder.
PageFinder::~PageFinder() { g_signal_handlers_disconnect_by_data(controller_.get(), this); }

void PageFinder::search(const char* text) {
  if (!text || !*text) {
    finish();
    show_count_("");
    return;
  }
  const guint options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
  // Counting neither highlights nor selects, and searching does not emit "counted-matches", so
  // both run, with the same options so that they agree.
  webkit_find_controller_count_matches(controller_.get(), text, options, MAX_MATCHES);
  webkit_find_controller_search(controller_.get(), text, options, MAX_MATCHES);
}

void PageFinder::next() const { webkit_find_controller_search_next(controller_.get()); }
void PageFinder::previous() const { webkit_find_controller_search_previous(controller_.get()); }
void PageFinder::finish() const { webkit_find_controller_search_finish(controller_.get()); }

}  // namespace shell

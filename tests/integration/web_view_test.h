// In-process tests of the shell with the real loop and the real web view, in
// the manner of WebKit's own GLib API tests: a test builds an application,
// turns its loop until what it waits for has happened (every wait bounded,
// and a wait that fails says what did not happen), reads the page's state
// directly and asserts on it. The application is let go after each test,
// and what it leaves held fails the test, so the next one starts clean in
// the same process.
#pragma once

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "shell/app.h"
#include "shell/page_store.h"
#include "shell/test_loop.h"

namespace web_view_test {

using Duration = shell::testing::TestLoop::Duration;
using Stop = shell::testing::TestLoop::Stop;

// Far above what any wait takes, so that only a fault reaches it: a loaded
// two-core machine under a sanitizer starts web processes slowly, and a wait
// ends as soon as its condition holds.
inline constexpr Duration WAIT = std::chrono::seconds(30);

// Pages for an application origin, Brotli-compressed like the client's own.
// Made once and kept for the whole program: the store refers into it.
class TestPages {
 public:
  TestPages(std::initializer_list<std::pair<std::string, std::string>> pages) {
    for (const auto& [key, html] : pages) {
      std::string out(BrotliEncoderMaxCompressedSize(html.size()), '\0');
      std::size_t n = out.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, html.size(),
                            reinterpret_cast<const uint8_t*>(html.data()), &n, reinterpret_cast<uint8_t*>(out.data()));
      out.resize(n);
      keys_.push_back(key);
      packed_.push_back(std::move(out));
      sizes_.push_back(html.size());
    }
    // Only now that the strings have stopped moving.
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      stored_.push_back(
          {keys_[i], {reinterpret_cast<const uint8_t*>(packed_[i].data()), packed_[i].size()}, sizes_[i]});
    }
  }
  TestPages(const TestPages&) = delete;
  TestPages& operator=(const TestPages&) = delete;

  shell::PageStore store() const { return shell::PageStore(stored_); }

 private:
  std::vector<std::string> keys_, packed_;
  std::vector<std::size_t> sizes_;
  std::vector<shell::StoredPage> stored_;
};

inline std::string seconds(Duration d) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count()) + " s";
}

class WebViewTest : public ::testing::Test {
 protected:
  // Builds the application and starts its run; the setup hook and Ready
  // come with the first wait.
  ::testing::AssertionResult start(shell::Builder& builder, shell::Config config, shell::RunHandler handler = {}) {
    auto app = builder.build(std::move(config));
    if (!app) return ::testing::AssertionFailure() << "the application did not build: " << app.error().message;
    loop_ = std::make_unique<shell::testing::TestLoop>(std::move(app).value(), std::move(handler));
    return ::testing::AssertionSuccess();
  }

  shell::AppHandle app() const { return loop_->handle(); }

  // Opens a window whose finished page loads wait_for_load() sees; the
  // WindowSpec's own load hook still runs.
  ::testing::AssertionResult open_window(shell::WindowSpec spec) {
    spec.on_page_load = [this, hook = std::move(spec.on_page_load)](const shell::Window& w, shell::PageLoad load,
                                                                    const shell::Url& url) {
      if (load == shell::PageLoad::Finished) loaded_.push_back(url.str());
      if (hook) hook(w, load, url);
    };
    const std::string label = spec.label;
    if (auto w = app().create_window(std::move(spec)); !w) {
      return ::testing::AssertionFailure() << "window \"" << label << "\" did not open: " << w.error().message;
    }
    return ::testing::AssertionSuccess();
  }

  // Turns the loop until `done()` holds; fails naming `what` when the run
  // ends or the bound passes first.
  ::testing::AssertionResult wait_until(const std::string& what, const std::function<bool()>& done,
                                        Duration bound = WAIT) {
    switch (loop_->run_until(done, bound)) {
      case Stop::Done:
        return ::testing::AssertionSuccess();
      case Stop::Ended:
        return ::testing::AssertionFailure()
               << "the run ended (code " << loop_->exit_code().value_or(-1) << ") before " << what;
      case Stop::TimedOut:
        break;
    }
    return ::testing::AssertionFailure() << "waited " << seconds(bound) << " in vain for " << what;
  }

  // Until a page at `url` (its fragment aside) has finished loading.
  ::testing::AssertionResult wait_for_load(const std::string& url, Duration bound = WAIT) {
    const auto unfragmented = [](const std::string& u) { return u.substr(0, u.find('#')); };
    return wait_until(
        url + " to finish loading",
        [&] {
          return std::any_of(loaded_.begin(), loaded_.end(),
                             [&](const std::string& u) { return unfragmented(u) == unfragmented(url); });
        },
        bound);
  }

  // Turns the loop until the run ends, as an exit request or the last
  // window closing ends it.
  ::testing::AssertionResult wait_for_end(const std::string& what, Duration bound = WAIT) {
    if (loop_->run_until([] { return false; }, bound) == Stop::Ended) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited " << seconds(bound) << " in vain for the run to end: " << what;
  }
  std::optional<int> exit_code() const { return loop_->exit_code(); }

  // Evaluates `body` as an async function's body in the window's page and
  // parses what it returns or resolves to.
  ::testing::AssertionResult evaluate(const std::string& label, const std::string& body, nlohmann::json& value,
                                      Duration bound = WAIT) {
    auto w = app().window(label);
    if (!w) return ::testing::AssertionFailure() << "no window \"" << label << "\" to evaluate `" << body << "` in";
    auto text = loop_->evaluate(*w, body, bound);
    if (!text) return ::testing::AssertionFailure() << "evaluating `" << body << "`: " << text.error().message;
    value = nlohmann::json::parse(*text, nullptr, false);
    return ::testing::AssertionSuccess();
  }

  // Lets the application go, so that another may start; what it leaves
  // held is a failure.
  ::testing::AssertionResult let_go() {
    auto done = loop_->finish(WAIT);
    loop_.reset();
    loaded_.clear();
    if (!done) return ::testing::AssertionFailure() << "the application did not end cleanly: " << done.error().message;
    return ::testing::AssertionSuccess();
  }

  void TearDown() override {
    if (loop_) {
      EXPECT_TRUE(let_go());
    }
  }

  std::unique_ptr<shell::testing::TestLoop> loop_;
  std::vector<std::string> loaded_;  // finished page loads, in order
};

}  // namespace web_view_test

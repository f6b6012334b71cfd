#include "shell/window_state.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "shell/zoom.h"

namespace shell {

// Failures name the state rather than its bytes.
void PrintTo(const WindowState& s, std::ostream* os) {
  *os << s.size.width << "x" << s.size.height << (s.maximised ? " maximised" : "") << " at " << s.zoom;
}

namespace {

// A window of some size and minimum.
WindowSpec some_window() { return {.width = 1442, .height = 902, .min_width = 1200, .min_height = 760}; }

TEST(WindowState, WhatIsWrittenReadsBackTheSame) {
  for (const WindowState& state :
       {WindowState{{1442, 902}, false, 1.0}, WindowState{{1920, 1200}, true, 1.1},
        WindowState{{1200, 760}, false, ZOOM_MIN}, WindowState{{32767, 32767}, true, 0.67}}) {
    const auto read = read_window_state(write_window_state(state), some_window());
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, state);
  }
}

TEST(WindowState, AFirstStartIsTheSpecsSizeUnzoomed) {
  EXPECT_EQ(initial_window_state(some_window()), (WindowState{{1442, 902}, false, 1.0}));
  EXPECT_EQ(with_window_state(some_window(), {{1500, 950}, true, 1.5}).width, 1500);
}

TEST(WindowState, ADamagedFileIsRefusedWhole) {
  const char* damaged[] = {
      "",
      "{",
      "not json",
      "[1442, 902, false, 1.0]",
      "\"width\"",
      "null",
      R"({"width": 1442, "height": 902, "maximised": false})",                 // no zoom
      R"({"height": 902, "maximised": false, "zoom": 1})",                     // no width
      R"({"width": "1442", "height": 902, "maximised": false, "zoom": 1})",    // a string
      R"({"width": 1442.5, "height": 902, "maximised": false, "zoom": 1})",    // half a pixel
      R"({"width": 1442, "height": 902, "maximised": 1, "zoom": 1})",          // a number for a flag
      R"({"width": 1442, "height": 902, "maximised": false, "zoom": "1.1"})",  // a string
      R"({"width": 1442, "height": 902, "maximised": false, "zoom": null})",   // nothing
      R"({"width": 0, "height": 902, "maximised": false, "zoom": 1})",         // no size
      R"({"width": -1442, "height": 902, "maximised": false, "zoom": 1})",     // negative
      R"({"width": 1442, "height": 40000, "maximised": false, "zoom": 1})",    // no screen's
      R"({"width": 18446744073709551615, "height": 902, "maximised": false, "zoom": 1})",
      R"({"width": 1442, "height": 902, "maximised": false, "zoom": 0})",  // no zoom at all
      R"({"width": 1442, "height": 902, "maximised": false, "zoom": -2})",
      R"({"width": 1442, "height": 902, "maximised": false, "zoom": 1} {})",        // two documents
      R"({"width": 1442, "height": 902, "maximised": false, "zoom": 1, "x": {}})",  // nested
      "\xEF\xBB\xBF{\"width\": 1442, \"height\": 902, \"maximised\": false, \"zoom\": 1}",
  };
  for (const char* text : damaged) {
    const auto read = read_window_state(text, some_window());
    // The reason goes into the one line the window says.
    EXPECT_TRUE(!read && !read.error().message.empty()) << text;
  }
  // A file full of white space around a good state is still too long to be ours.
  const std::string padded = std::string(WINDOW_STATE_MAX_BYTES, ' ') + write_window_state({{1442, 902}, false, 1.0});
  EXPECT_FALSE(read_window_state(padded, some_window()));
}

TEST(WindowState, WhatTheWindowCannotTakeNowIsBroughtWithinIt) {
  const struct {
    const char* text;
    WindowState expected;
  } cases[] = {
      // Smaller than the window's minimum: at its minimum.
      {R"({"width": 800, "height": 600, "maximised": false, "zoom": 1})", {{1200, 760}, false, 1.0}},
      {R"({"width": 1300, "height": 1, "maximised": true, "zoom": 1})", {{1300, 760}, true, 1.0}},
      // Zoom past either end of the steps: that end.
      {R"({"width": 1442, "height": 902, "maximised": false, "zoom": 9.5})", {{1442, 902}, false, ZOOM_MAX}},
      {R"({"width": 1442, "height": 902, "maximised": false, "zoom": 0.01})", {{1442, 902}, false, ZOOM_MIN}},
      // A zoom between steps stays (the next key press moves to a step).
      {R"({"width": 1442, "height": 902, "maximised": false, "zoom": 1.05})", {{1442, 902}, false, 1.05}},
      // What a later version adds is left alone; a name given twice counts last.
      {R"({"width": 1442, "height": 902, "maximised": false, "zoom": 1, "monitor": "DP-1"})",
       {{1442, 902}, false, 1.0}},
      {R"({"width": 1442, "width": 1500, "height": 902, "maximised": false, "zoom": 1})", {{1500, 902}, false, 1.0}},
  };
  for (const auto& c : cases) {
    const auto read = read_window_state(c.text, some_window());
    ASSERT_TRUE(read) << c.text << ": " << read.error().message;
    EXPECT_EQ(*read, c.expected) << c.text;
  }
  // A window with no minimum takes any real size.
  const auto small = read_window_state(R"({"width": 1, "height": 1, "maximised": false, "zoom": 1})", WindowSpec{});
  ASSERT_TRUE(small);
  EXPECT_EQ(small->size, (Size{1, 1}));
}

TEST(WindowState, OnlyAPlainNameMakesAFileName) {
  const auto main = window_state_file_name("main");
  ASSERT_TRUE(main);
  EXPECT_EQ(*main, "main-window.json");
  for (const char* name : {"", "../main", "a/b", ".", "Main", "main window", "main.json"}) {
    EXPECT_FALSE(window_state_file_name(name)) << name;
  }
}

}  // namespace
}  // namespace shell

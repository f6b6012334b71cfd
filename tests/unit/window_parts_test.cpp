#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/app_menu.h"

namespace shell {
namespace {

TEST(WindowShortcuts, TakeNoKeyThatTextEditingUses) {
  const std::set<std::string> editing = {
      "<Primary>a", "<Primary>b", "<Primary>c", "<Primary>h", "<Primary>i", "<Primary>k", "<Primary>m",
      "<Primary>u", "<Primary>v", "<Primary>x", "<Primary>y", "<Primary>z", "<Primary><Shift>z",
      "<Primary>Left", "<Primary>Right", "<Primary>BackSpace", "<Primary>Delete", "<Primary>Home", "<Primary>End",
  };
  for (const auto& s : window_shortcuts()) EXPECT_FALSE(editing.count(s.accelerator)) << s.accelerator;
  for (const auto& section : default_app_menu("Q")) {
    for (const auto& entry : section.entries) {
      if (entry.role == MenuRole::Hide || entry.role == MenuRole::Minimize) {
        EXPECT_EQ(entry.shortcut, "");
      }
    }
  }
}

}  // namespace
}  // namespace shell

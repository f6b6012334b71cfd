/*
 * Checks a fixed number of slots for shown notifications. take() adds an id and answers with the
 * id it pushed out, or 0 if none, so 0 cannot serve as an id.
 */
#include "shell/notification_slots.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace shell {
namespace {

TEST(NotificationSlots, ReplaceTheSameTagOrElseTheOldestWhenFull) {
  // In "a tag before the oldest" the slots hold 1, 2 (tagged t) and 3. The fourth, tagged t,
  // pushes out 2 although 1 is older, which leaves 1, 3, 4.
  const struct {
    const char* what;
    std::vector<std::string> tags;        // one notification each, ids 1, 2, ...
    std::vector<std::uint64_t> replaced;  // what each one's take() answered
    std::vector<std::uint64_t> shown;
  } cases[] = {
      {"room for all", {"", "", ""}, {0, 0, 0}, {1, 2, 3}},
      {"full: the oldest goes", {"", "", "", "", ""}, {0, 0, 0, 1, 2}, {3, 4, 5}},
      {"a tag replaces its own", {"a", "b", "a"}, {0, 0, 1}, {2, 3}},
      {"a tag before the oldest", {"", "t", "", "t"}, {0, 0, 0, 2}, {1, 3, 4}},
      {"untagged ones never match", {"", ""}, {0, 0}, {1, 2}},
  };
  for (const auto& c : cases) {
    NotificationSlots slots(3);
    std::vector<std::uint64_t> replaced;
    for (std::size_t i = 0; i < c.tags.size(); ++i) replaced.push_back(slots.take(i + 1, c.tags[i]));
    EXPECT_EQ(replaced, c.replaced) << c.what;
    EXPECT_EQ(slots.ids(), c.shown) << c.what;
  }
}

TEST(NotificationSlots, AFloodKeepsOnlyTheNewestAndAReleaseFreesASlot) {
  NotificationSlots slots;
  // Odd ids have no tag and even ones a tag of their own, so no tag ever matches and only age
  // decides.
  for (std::uint64_t id = 1; id <= 100000; ++id) slots.take(id, id % 2 ? "" : std::to_string(id));
  EXPECT_EQ(slots.size(), MAX_PAGE_NOTIFICATIONS);
  EXPECT_EQ(slots.ids().front(), 100000 - MAX_PAGE_NOTIFICATIONS + 1);

  slots.release(100000 - 3);
  slots.release(12345);  // long gone: nothing happens
  EXPECT_EQ(slots.size(), MAX_PAGE_NOTIFICATIONS - 1);
  // The released slot is used first, so nothing is pushed out; the next take() finds the slots
  // full again.
  EXPECT_EQ(slots.take(200000, ""), 0U);
  EXPECT_EQ(slots.take(200001, ""), 100000 - MAX_PAGE_NOTIFICATIONS + 1);
}

}  // namespace
}  // namespace shell

/*
 * Checks that percent_decode accepts either hex case and leaves malformed escapes as written.
 */
#include "shell/page_store.h"

#include <gtest/gtest.h>

TEST(PercentDecode, KeepsInvalidEscapes) {
  EXPECT_EQ(shell::percent_decode("/%73plash"), "/splash");
  EXPECT_EQ(shell::percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(shell::percent_decode("%2e%2E"), "..");
  EXPECT_EQ(shell::percent_decode("a%"), "a%");
}

/*
 * Checks that dots and hyphens in an identifier become underscores in the socket's path.
 */
#include "shell/single_instance.h"

#include <gtest/gtest.h>

namespace {

TEST(Handoff, RendezvousPath) {
  EXPECT_EQ(shell::rendezvous_path("com.quillon.desktop"), "/tmp/com_quillon_desktop_si.sock");
  EXPECT_EQ(shell::rendezvous_path("org.ex-ample.a-b"), "/tmp/org_ex_ample_a_b_si.sock");
}

}  // namespace

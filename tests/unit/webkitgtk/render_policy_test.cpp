/*
 * Runs the render node check against made-up device folders, so the result does not depend on the
 * machine's own graphics hardware.
 */
#include "shell/webkitgtk/render_policy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(RenderPolicy, AcceleratesOnlyWithARenderNode) {
  const fs::path root = fs::path(testing::TempDir()) / "quillon-dri";
  // Leftovers of an interrupted run go first; a stale renderD128 could otherwise change what the
  // folders show.
  fs::remove_all(root);
  EXPECT_FALSE(shell::has_usable_render_node((root / "absent").string()));

  const fs::path cards = root / "cards";
  fs::create_directories(cards);
  std::ofstream(cards / "card0").put('\0');
  // A display controller alone (card0, no renderD*) renders nothing.
  EXPECT_FALSE(shell::has_usable_render_node(cards.string()));

  const fs::path gpu = root / "gpu";
  fs::create_directories(gpu);
  std::ofstream(gpu / "card0").put('\0');
  std::ofstream(gpu / "renderD128").put('\0');
  EXPECT_TRUE(shell::has_usable_render_node(gpu.string()));
  fs::remove_all(root);
}

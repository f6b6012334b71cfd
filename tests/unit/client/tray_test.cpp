/*
 * Tests the parts of the tray that need no tray on screen: the embedded glyph, the mapping of icon
 * events and menu ids to an action, and the tooltip's text. The glyph is examined twice, first as
 * stored header bytes and then as decoded pixels. The handlers return a TrayAction and are called
 * here directly, with events filled in by hand.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/client_tray.h"
#include "app/embedded.h"
#include "shell/image.h"

namespace {

using quillon::TrayAction;
using shell::MouseButton;
using shell::MouseButtonState;
using shell::TrayEventKind;

// PNG stores its integers with the high byte first. The casts come before the shifts so that a
// high byte of 0x80 or more is not shifted into the sign of an int. Nothing checks the range: the
// caller must have at least at + 4 bytes.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

TEST(TrayGlyph, IsAnAlphaOnlyBlackPng) {
  const auto bytes = quillon::embedded::TRAY_GLYPH;
  // The header as stored, since decoding would hide interlacing and depth.
  ASSERT_GT(bytes.size(), 33u);
  const std::vector<std::uint8_t> signature(bytes.begin(), bytes.begin() + 8);
  EXPECT_EQ(signature, (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
  // After 8 signature bytes and a 4-byte chunk length, the type stands at 12 and the header's 13
  // data bytes at 16 to 28; a 4-byte checksum ends the chunk at 33. The size asserted at the top
  // covers every index read here.
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
  EXPECT_EQ(be32(bytes, 16), 88u);  // width
  EXPECT_EQ(be32(bytes, 20), 88u);  // height
  EXPECT_EQ(bytes[24], 8);          // bit depth
  EXPECT_EQ(bytes[25], 6);          // colour type: RGBA
  EXPECT_EQ(bytes[28], 0);          // not interlaced

  auto image = shell::decode_png(bytes);
  ASSERT_TRUE(image.ok()) << image.error().message;
  ASSERT_EQ(image->width, 88u);
  ASSERT_EQ(image->height, 88u);
  ASSERT_EQ(image->rgba.size(), 88u * 88u * 4u);
  std::size_t clear = 0, opaque = 0, not_black = 0;
  std::set<int> levels;
  for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
    const int alpha = image->rgba[i + 3];
    if (alpha == 0) ++clear;
    if (alpha == 255) ++opaque;
    // Colour is judged only where something shows; a fully clear pixel may hold any.
    if (alpha > 0 && (image->rgba[i] || image->rgba[i + 1] || image->rgba[i + 2])) ++not_black;
    levels.insert(alpha);
  }
  EXPECT_EQ(not_black, 0u);
  // A shape, not a blank or a solid square: it lies in graded alpha.
  EXPECT_GT(clear, 88u * 88u / 5);
  // Of 7744 pixels, more than 1548 must be clear and more than 774 fully opaque.
  EXPECT_GT(opaque, 88u * 88u / 10);
  // The two checks above already put 0 and 255 in the set, so four levels mean at least two partly
  // transparent ones.
  EXPECT_GE(levels.size(), 4u);
}

// A click is reported once for the press and once for the release, and acting on both would show
// the window twice. The rows for other kinds carry the left button released, the pair that works
// for a click, so that the kind alone has to rule them out.
TEST(TrayHandlers, OnlyAReleasedLeftClickShowsTheWindow) {
  const struct {
    TrayEventKind kind;
    MouseButton button;
    MouseButtonState state;
    TrayAction action;
  } cases[] = {
      {TrayEventKind::Click, MouseButton::Left, MouseButtonState::Up, TrayAction::ShowMainWindow},
      {TrayEventKind::Click, MouseButton::Left, MouseButtonState::Down, TrayAction::None},
      {TrayEventKind::Click, MouseButton::Right, MouseButtonState::Up, TrayAction::None},
      {TrayEventKind::Click, MouseButton::Right, MouseButtonState::Down, TrayAction::None},
      {TrayEventKind::Click, MouseButton::Middle, MouseButtonState::Up, TrayAction::None},
      {TrayEventKind::DoubleClick, MouseButton::Left, MouseButtonState::Up, TrayAction::None},
      {TrayEventKind::Enter, MouseButton::Left, MouseButtonState::Up, TrayAction::None},
      {TrayEventKind::Move, MouseButton::Left, MouseButtonState::Up, TrayAction::None},
      {TrayEventKind::Leave, MouseButton::Left, MouseButtonState::Up, TrayAction::None},
  };
  for (const auto& c : cases) {
    shell::TrayEvent event;
    event.kind = c.kind;
    // The same id in every row leaves kind, button and state as the only differences.
    event.id = quillon::TRAY_ID;
    event.button = c.button;
    event.button_state = c.state;
    EXPECT_EQ(quillon::tray_icon_action(event), c.action)
        << "kind " << int(c.kind) << " button " << int(c.button) << " state " << int(c.state);
  }
}

// Case and a trailing space both count, and an item's visible label does not work as its id.
TEST(TrayHandlers, MenuIdsMatchExactly) {
  const struct {
    const char* id;
    TrayAction action;
  } cases[] = {
      {"show", TrayAction::ShowMainWindow}, {"quit", TrayAction::Quit}, {"Show", TrayAction::None},
      {"quit ", TrayAction::None},          {"", TrayAction::None},     {"显示 Quillon 主窗口", TrayAction::None},
  };
  for (const auto& c : cases) EXPECT_EQ(quillon::tray_menu_action(c.id), c.action) << '"' << c.id << '"';
}

// Zero drops the brackets altogether, and a large count is neither capped nor shortened.
TEST(TrayTooltip, ShowsTheUnreadCountOnlyWhenThereIsOne) {
  EXPECT_EQ(quillon::tray_tooltip(0), "Quillon");
  EXPECT_EQ(quillon::tray_tooltip(3), "Quillon (3)");
  EXPECT_EQ(quillon::tray_tooltip(999999), "Quillon (999999)");
}

}  // namespace

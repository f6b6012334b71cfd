// An image a page made through the bridge: a resource of its document that
// menus and tray icons show.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/bridge_host.h"
#include "shell/image.h"

namespace shell::bridge {

struct ImageResource final : Resource {
  static constexpr std::string_view KIND = "image";
  std::string_view kind() const override { return KIND; }
  Usage usage() const override { return {.pixels = std::uint64_t(image.width) * image.height}; }
  Image image;
};

}  // namespace shell::bridge

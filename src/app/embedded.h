// What the build compiles into the executable (generated from scripts/,
// frontend-fallback/ and icons/).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "shell/config.h"
#include "shell/page_store.h"

namespace quillon::embedded {

extern const std::string_view PAGE_SCRIPT;
extern const std::string_view UPDATE_BANNER_SCRIPT;
extern const shell::PageStore PAGES;
extern const shell::RgbaImage WINDOW_ICON;
extern const std::span<const shell::RgbaImage> WINDOW_ICON_SIZES;  // largest first
extern const std::span<const std::uint8_t> TRAY_GLYPH;
// The splash page's logo (PNG), at one and two device pixels per CSS pixel.
extern const std::span<const std::uint8_t> SPLASH_LOGO;
extern const std::span<const std::uint8_t> SPLASH_LOGO_2X;
// The same in a dark appearance.
extern const std::span<const std::uint8_t> SPLASH_LOGO_DARK;
extern const std::span<const std::uint8_t> SPLASH_LOGO_DARK_2X;
// Demo/test builds: a certificate the web view trusts for the site host.
extern const std::string_view TRUSTED_CERTIFICATE;

}  // namespace quillon::embedded

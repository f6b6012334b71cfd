// The configuration object: everything the platform needs to know about the
// application, built from constants at start.
#pragma once

#include <array>
#include <string_view>

#include "shell/config.h"
#include "shell/result.h"

namespace quillon {

inline constexpr const char* PRODUCT_NAME = "Quillon";
inline constexpr const char* VERSION = "1.0.1";
inline constexpr const char* IDENTIFIER = "com.quillon.desktop";

// What pages in the main window (the site's and the client's own) may call
// over the bridge: the default set of every group, opening a URL, which the
// launcher still refuses for every URL while no URL scope is given, and the
// badge (the Badging API of the client's page script). The shell's own
// bridge tests grant the same, so they test what ships.
inline constexpr std::array<std::string_view, 11> PAGE_PERMISSIONS = {
    "app:default",  "event:default",   "image:default",  "menu:default",      "path:default",  "resources:default",
    "tray:default", "webview:default", "window:default", "launcher.open_url", "app.set_badge",
};

// Parses what needs parsing; an error means the build's values are wrong.
shell::Result<shell::Config> make_config();

}  // namespace quillon

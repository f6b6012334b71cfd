// Everything the platform needs to know about the application, fixed when the
// client is built and handed over once, when the application is built.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "shell/access.h"
#include "shell/page_store.h"
#include "shell/semver.h"

namespace shell {

class AppHandle;  // shell/app.h

struct PackageInfo {
  std::string product_name;
  SemVer version;
  std::vector<std::string> authors;
  std::string description;
  std::string package_name;
};

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;  // width * height * 4 bytes
};

struct Config {
  PackageInfo package;
  std::string identifier;  // reverse-DNS, e.g. com.quillon.desktop
  PageStore pages;
  RgbaImage default_window_icon;
  // The same picture, scaled down when the client was built, for platforms
  // whose windows carry their icon at several sizes (X11, Wayland docks).
  std::span<const RgbaImage> default_window_icon_sizes;
  bool global_page_api = false;
  AccessRule access;
  // The origin ("https://host") whose top-level pages show desktop
  // notifications without asking; every other is refused. Empty: none.
  std::string notification_origin;
  // The client's part when a page sets the badge (shell/badge.h), after the
  // launcher entry shows it: `count` 0 is none. Main thread.
  std::function<void(const AppHandle& app, std::uint32_t count)> on_badge;
  // Demo and test builds only: one certificate (PEM) the web view trusts for
  // `trusted_certificate_host` beside the system's roots. Empty in releases.
  std::string trusted_certificate_pem;
  std::string trusted_certificate_host;
};

}  // namespace shell

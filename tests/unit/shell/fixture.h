// What the shell's tests judge by, of their own: a site, the access rule a
// client would grant its main window there, and a real PNG. The client's
// shipped configuration is the client's tests' business (tests/unit/client/).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>

#include "shell/access.h"
#include "shell/local_content.h"

// A PNG of some size (the tray glyph's drawing), for the decoder's tests.
namespace shell_test {
extern const std::span<const std::uint8_t> SAMPLE_PNG;
}  // namespace shell_test

inline const std::string SITE = "https://site.test";
inline const std::string HOST = "site.test";
inline const std::string LOCAL = shell::application_origin();

// The main window, on the site and on local pages, with the groups the
// tests call into; image.from_path stays for local pages, as the table says.
inline const shell::AccessRule& site_access() {
  static const shell::AccessRule* access = [] {
    auto made = shell::AccessRule::resolve(
        {"main",
         true,
         SITE + "/*",
         {"app:default", "event:default", "image:default", "path:default", "window:default"}});
    if (!made) {
      ADD_FAILURE() << "the fixture's access rule: " << made.error().message;
      std::abort();
    }
    return new shell::AccessRule(std::move(made).value());
  }();
  return *access;
}

inline const shell::Access& rule() {
  const auto* access = site_access().get();
  if (!access) {
    ADD_FAILURE() << "the fixture's access rule grants nothing";
    std::abort();
  }
  return *access;
}

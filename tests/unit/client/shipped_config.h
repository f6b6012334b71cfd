// The configuration the client ships and its access rule, for the client's
// tests that judge by it (the shell's have a fixture of their own).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "app/client_config.h"
#include "app/site.h"
#include "shell/access.h"

// The configuration the client ships, made as the client makes it at start.
inline const shell::Config& shipped() {
  static const shell::Config* config = [] {
    auto made = quillon::make_config();
    if (!made) {
      ADD_FAILURE() << "make_config: " << made.error().message;
      std::abort();
    }
    return new shell::Config(std::move(made).value());
  }();
  return *config;
}

inline const shell::Access& rule() {
  const auto* access = shipped().access.get();
  if (!access) {
    ADD_FAILURE() << "the shipped configuration has no access rule";
    std::abort();
  }
  return *access;
}

inline const std::string SITE = std::string(quillon::SITE_ORIGIN);
inline const std::string HOST = std::string(quillon::SITE_HOST);
inline const std::string LOCAL = shell::application_origin();

/*
 * Holds a version as three numbers and two optional tags, with conversion from and to text.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell {

// A semantic version (semver.org 2.0.0): MAJOR.MINOR.PATCH[-PRE][+BUILD].
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  // Both tags are kept without their leading "-" or "+".
  std::string pre;
  std::string build;

  static Result<SemVer> parse(std::string_view text);
  std::string str() const;
};

}  // namespace shell

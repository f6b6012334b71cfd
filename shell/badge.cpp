/*
 * Checks the count against both bounds, 0 and MAX_BADGE_COUNT included, before narrowing, so the
 * cast loses nothing.
 */
#include "shell/badge.h"

#include <string>

namespace shell {

Result<std::uint32_t> badge_count(std::int64_t requested) {
  if (requested < 0) return make_error("a badge counts from 0");
  if (requested > MAX_BADGE_COUNT) {
    return make_error("a badge counts to " + std::to_string(MAX_BADGE_COUNT) + " at most");
  }
  return std::uint32_t(requested);
}

}  // namespace shell

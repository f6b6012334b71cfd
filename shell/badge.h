// Backend contract (shell/backend_contract.cmake): a backend defines what this header declares.
// The application's badge: a count of unread things that the desktop shows
// on the application's launcher entry (its icon in a dock or task bar), as
// the Badging API's pages set it.
#pragma once

#include <cstdint>
#include <optional>

#include "shell/result.h"

namespace shell {

class AppHandle;

// No dock shows more digits than this; a page that counts higher is wrong.
inline constexpr std::int64_t MAX_BADGE_COUNT = 999999;

// A page's count as the badge shows it: a whole number from 0 (no badge) to
// MAX_BADGE_COUNT, or what is wrong with it. Portable.
Result<std::uint32_t> badge_count(std::int64_t requested);

// The backend's: shows `count` on the launcher entry, 0 hiding it. Main
// thread; gives up quietly where the desktop has no such entry.
void show_badge(const AppHandle& app, std::uint32_t count);

}  // namespace shell

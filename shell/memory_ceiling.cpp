/*
 * Derives a web process's memory cap.
 */
#include "shell/memory_ceiling.h"

#include <algorithm>

namespace shell {

std::uint64_t web_process_ceiling(std::uint64_t usable) {
  // Clamping 0 would give 1 GiB.
  if (usable == 0) return 3 * GIB;
  return std::clamp(usable / 4, 1 * GIB, 3 * GIB);
}

}  // namespace shell

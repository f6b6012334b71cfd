// Internal to the Linux backends: keys that type no character, as X names
// them. GDK's keyvals are X keysyms in GTK 3 and GTK 4 alike, so both
// toolkits take these as they are.
#pragma once

#include <cstdint>

#include "shell/accelerator.h"

namespace shell {

// The keysym of `key`, or 0 for none.
std::uint32_t keysym_of(NamedKey key);

}  // namespace shell

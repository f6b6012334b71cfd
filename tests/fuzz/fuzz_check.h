// What every fuzz target shares.
#pragma once

#include <cstdlib>

namespace fuzz {

// A property that must hold for every input: libFuzzer keeps the input
// that broke it.
inline void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace fuzz

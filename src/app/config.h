// The configuration object: everything the platform needs to know about the
// application, built from constants at start.
#pragma once

#include "shell/config.h"
#include "shell/result.h"

namespace quillon {

inline constexpr const char* PRODUCT_NAME = "Quillon";
inline constexpr const char* VERSION = "1.0.1";
inline constexpr const char* IDENTIFIER = "com.quillon.desktop";

// Parses what needs parsing; an error means the build's values are wrong.
shell::Result<shell::Config> make_config();

}  // namespace quillon

#pragma once

#include <string>

#include "shell/app.h"

namespace quillon {

inline constexpr const char* MAIN_WINDOW_LABEL = "main";

// "window.__QL_APP_VERSION__='1.0.1';" for the configured version.
std::string version_script(const shell::SemVer& version);

shell::Result<void> create_main_window(const shell::AppHandle& app);

}  // namespace quillon

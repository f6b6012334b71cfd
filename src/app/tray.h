/*
 * Declares the tray's setup step, whose Result carries any failure.
 */
#pragma once

#include "shell/app.h"

namespace quillon {

shell::Result<void> create_tray(const shell::AppHandle& app);

}  // namespace quillon

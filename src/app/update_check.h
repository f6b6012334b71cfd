#pragma once

#include "shell/app.h"
#include "shell/url.h"

namespace quillon {

// Asked at every page-load event of the main window (main thread).
void update_check_trigger(const shell::Window& window, shell::PageLoad kind, const shell::Url& url);

}  // namespace quillon

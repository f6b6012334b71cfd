// What a new web view is given before its first load, beyond its page.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/window.h"

namespace shell {

void prepare_view(WebKitWebView* view, const WindowSpec& spec);

}  // namespace shell

// The WebKit of this toolkit (WebKitGTK 4.1), for the sources both Linux
// toolkits compile (shell/webkitgtk/), which include it as <webkit.h>.
#pragma once

#include <webkit2/webkit2.h>

#define SHELL_WEBKIT_6 0

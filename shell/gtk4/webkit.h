// The WebKit of this toolkit (WebKitGTK 6.0), for the sources both Linux
// toolkits compile (shell/webkitgtk/), which include it as <webkit.h>.
#pragma once

#include <webkit/webkit.h>

#define SHELL_WEBKIT_6 1

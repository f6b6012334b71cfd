// This toolkit's <backend.h>, for the WebKit half (shell/webkitgtk/): the
// state both GTK toolkits share.
#pragma once

#include "shell/gtk/backend.h"

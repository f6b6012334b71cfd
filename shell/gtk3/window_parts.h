// The parts of a window around its page, which both GTK toolkits share
// (shell/gtk/window_parts.h), for this folder's files that name them here.
#pragma once

#include "shell/gtk/window_parts.h"

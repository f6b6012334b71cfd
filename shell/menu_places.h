// Where menus show: a window's menu bar, the application's menu, a menu
// over a page, a tray icon's menu. The backend draws each showing from the
// menu model and draws it again, on the next turn of the loop (never inside
// a click), when asked to. Main thread only.
#pragma once

namespace shell {

// Whoever changes a tree that may be shown calls this.
void redraw_menus_soon();

}  // namespace shell

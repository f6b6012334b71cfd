/*
 * Sets up no icon and reports success whatever the app.
 */
#include "app/tray.h"

namespace quillon {

shell::Result<void> create_tray(const shell::AppHandle&) { return {}; }

}  // namespace quillon

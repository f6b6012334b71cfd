#include "app/update_check.h"

namespace quillon {

void update_check_trigger(const shell::Window&, shell::PageLoad, const shell::Url&) {}

}  // namespace quillon

// The ceiling on a web process's memory. A page that allocates without end
// (by mistake or on purpose) would otherwise take the whole session's memory
// before anything noticed: the engine's memory-pressure levels only ask a
// process to shed caches, and by default measure every 30 s, in which time a
// page can allocate tens of gigabytes.
//
// So the engine measures each web process every second and ends one that
// still uses more than the ceiling after a last collection. The window then
// hears that its web process exceeded its memory and recovers as from any
// other loss (the page again, and after repeated deaths its panel). The
// levels at which the engine sheds caches and collects move up with the
// measuring: at every measurement above them it does that work again, so at
// the engine's default levels (a third and a half of the ceiling) an honest
// heavy page would be collected every second.
//
// The measuring runs between the page's tasks. A page that allocates inside
// one task that never returns is never measured, so a watch from outside
// the engine (shell/linux/web_process_guard.cpp) kills a web process that
// holds twice the ceiling: far enough above it that the engine, with its
// last collection, has had its turn with any page that lets it.
#include <cstdlib>
#include <string>

#include "shell/memory_ceiling.h"
#include "shell/webkitgtk/web_view.h"

namespace shell {

std::uint64_t web_process_memory_limit() {
  std::uint64_t limit = web_process_ceiling(usable_memory());
#ifdef QUILLON_TEST_BUILD
  // Test builds only, and only lower: the end-to-end test of the ceiling
  // must not take gigabytes of a shared machine.
  if (const char* asked = std::getenv("QUILLON_TEST_WEB_PROCESS_MIB")) {
    char* end = nullptr;
    const unsigned long long mib = std::strtoull(asked, &end, 10);
    if (end != asked && *end == '\0' && mib >= 64 && mib < limit / MIB) limit = mib * MIB;
  }
#endif
  return limit;
}

WebKitMemoryPressureSettings* limit_web_processes() {
  const std::uint64_t limit = web_process_memory_limit();
  guard_web_processes(2 * limit);
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, guint(limit / MIB));
  // The order matters: each level is checked against the ones already set.
  webkit_memory_pressure_settings_set_kill_threshold(settings, 1.0);
  webkit_memory_pressure_settings_set_strict_threshold(settings, 0.75);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.5);
  webkit_memory_pressure_settings_set_poll_interval(settings, 1.0);
  return settings;
}

}  // namespace shell

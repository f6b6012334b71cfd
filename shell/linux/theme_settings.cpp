/*
 * Keeps a single process-wide callback and runs it when the settings object signals a new theme
 * name or a changed dark preference.
 */
#include "shell/linux/theme_settings.h"

namespace shell {
namespace {

void (*THEME_CHANGED)() = nullptr;  // main thread only

void on_theme_changed(GObject*, GParamSpec*, gpointer) {
  if (THEME_CHANGED) THEME_CHANGED();
}

}  // namespace

void watch_theme_settings(GObject* settings, void (*changed)()) {
  // With null settings nothing is stored, so a later call can still start the watch.
  if (THEME_CHANGED || !settings) return;
  THEME_CHANGED = changed;
  g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme_changed), nullptr);
  g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_theme_changed), nullptr);
}

}  // namespace shell

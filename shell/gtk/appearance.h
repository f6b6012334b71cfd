// Internal to the GTK backends: the desktop's light or dark preference, for
// the toolkit and, through it, the web engine.
#pragma once

namespace shell {

// Has GTK (and so WebKitGTK, whose pages' prefers-color-scheme follows GTK's
// dark setting) follow the colour scheme that the desktop publishes through
// the settings portal (org.freedesktop.appearance color-scheme). GNOME and
// KDE keep the user's choice there, not in a GTK setting, so a program on
// GTK 3 or on GTK 4 without libadwaita would otherwise stay light in a dark
// session. "Prefer dark" and "prefer light" set
// gtk-application-prefer-dark-theme; "no preference", or no portal at all,
// leaves GTK's own setting as it was. Changes are followed for the rest of
// the run. Call once, after GTK is initialised.
void follow_desktop_color_scheme();

}  // namespace shell

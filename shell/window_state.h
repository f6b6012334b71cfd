// What a remembered window (WindowSpec::remember_as) keeps from one run to
// the next: the size it returns to when it stops being maximised, whether
// it was maximised, and its page's zoom. Never its position: Wayland gives a
// program none to keep, and a position kept from another arrangement of
// monitors could open the window off screen; it opens centred, as the first
// time.
//
// The state is one small JSON object (the strict reader already reads the
// page bridge's messages, and a hand-edited file is read no more kindly).
// A file that is damaged in any way (not that object, a member missing or
// of another type, a size no screen has) is ignored whole, never half
// trusted: the window opens as it does the first time. A state that is
// merely out of what the window may take now (smaller than its minimum, a
// zoom beyond the steps) is brought within it instead; the work area is the
// toolkit's to fit the size to (window_fit.h), as for any window.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/result.h"
#include "shell/window.h"

namespace shell {

struct WindowState {
  Size size;  // the content's, in logical pixels, as WindowSpec's
  bool maximised = false;
  double zoom = 1.0;
  bool operator==(const WindowState&) const = default;
};

// The largest window side a state may name: X11's own limit, past any
// screen or row of screens.
inline constexpr int WINDOW_STATE_MAX_SIDE = 32767;
// A document this long is not one we wrote.
inline constexpr std::size_t WINDOW_STATE_MAX_BYTES = 1024;

// The file under the platform's state folder that holds the state of the
// window remembered as `name`; nothing for a name that is not a plain
// lower-case word (letters, digits, '-'), which no path can be made of.
Result<std::string> window_state_file_name(std::string_view name);

// The window as its WindowSpec opens it, for a first start.
WindowState initial_window_state(const WindowSpec& spec);

// The state written in `text`, within what `spec` allows; an error saying
// what is wrong with a damaged text.
Result<WindowState> read_window_state(std::string_view text, const WindowSpec& spec);

// The text read_window_state() reads `state` back from.
std::string write_window_state(const WindowState& state);

// The WindowSpec the window opens with in `state`: its size (the toolkit fits it
// to the work area, and maximises the window if the state says so).
WindowSpec with_window_state(WindowSpec spec, const WindowState& state);

}  // namespace shell

// Internal to the Linux backends: desktop notifications through the
// desktop's notification server (org.freedesktop.Notifications on the
// session bus), in the application's own name and icon. Every call is
// asynchronous and bounded, so a missing or stuck server only makes a
// notification fail.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace shell {

class DesktopNotifications {
 public:
  enum class Event {
    Clicked,  // the user chose the notification itself (its default action)
    Closed,   // the server took it away: dismissed, expired or chosen
    Failed,   // no server took it; it was never shown
  };
  struct Identity {
    std::string app_name;
    std::string icon;           // an icon theme name
    std::string desktop_entry;  // the desktop file's name without ".desktop"
    std::string action_label;   // what a server that shows the default action calls it
  };
  // `on_event` is called on the main loop, never from inside show() or close().
  DesktopNotifications(Identity identity, std::function<void(std::uint64_t key, Event)> on_event);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Shows a notification under the caller's `key` (never 0). `replaces`, if
  // it is one still on show, is replaced in place and hears nothing more.
  // The title and body are cut to what a notification needs.
  void show(std::uint64_t key, std::uint64_t replaces, std::string_view title, std::string_view body);
  // Takes it off the desktop; it hears nothing more.
  void close(std::uint64_t key);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace shell

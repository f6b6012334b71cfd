// The desktop notifications one page has on show, so that a page cannot
// fill the desktop, or the client's memory, however many it makes: a few
// slots, and a new notification takes the slot of the one it replaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// At most this many of one page's notifications are on show at once.
inline constexpr std::size_t MAX_PAGE_NOTIFICATIONS = 8;
// What of a notification's title and body reaches the desktop, in bytes.
inline constexpr std::size_t MAX_NOTIFICATION_TITLE = 256;
inline constexpr std::size_t MAX_NOTIFICATION_BODY = 2048;

class NotificationSlots {
 public:
  explicit NotificationSlots(std::size_t limit = MAX_PAGE_NOTIFICATIONS) : limit_(limit) {}

  // Gives `id` a slot. The notification it replaces, which leaves its slot,
  // is the page's one of the same tag (the web's rule: a tag names one
  // notification), or else the oldest when every slot is taken; 0 for none.
  // Ids are the caller's, never 0.
  std::uint64_t take(std::uint64_t id, std::string_view tag);
  // The notification has gone; a later one may have its slot.
  void release(std::uint64_t id);

  std::size_t size() const { return shown_.size(); }
  std::vector<std::uint64_t> ids() const;  // oldest first

 private:
  struct Shown {
    std::uint64_t id;
    std::string tag;
  };
  std::size_t limit_;
  std::vector<Shown> shown_;  // oldest first; never more than limit_
};

}  // namespace shell

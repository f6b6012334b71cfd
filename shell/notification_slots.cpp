#include "shell/notification_slots.h"

#include <algorithm>

namespace shell {

std::uint64_t NotificationSlots::take(std::uint64_t id, std::string_view tag) {
  std::uint64_t replaced = 0;
  auto same = shown_.end();
  if (!tag.empty()) {
    same = std::find_if(shown_.begin(), shown_.end(), [&](const Shown& s) { return s.tag == tag; });
  }
  if (same != shown_.end()) {
    replaced = same->id;
    shown_.erase(same);
  } else if (!shown_.empty() && shown_.size() >= limit_) {
    replaced = shown_.front().id;
    shown_.erase(shown_.begin());
  }
  if (limit_ > 0) shown_.push_back({id, std::string(tag)});
  return replaced;
}

void NotificationSlots::release(std::uint64_t id) {
  std::erase_if(shown_, [id](const Shown& s) { return s.id == id; });
}

std::vector<std::uint64_t> NotificationSlots::ids() const {
  std::vector<std::uint64_t> out;
  out.reserve(shown_.size());
  for (const auto& s : shown_) out.push_back(s.id);
  return out;
}

}  // namespace shell

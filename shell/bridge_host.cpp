// The page bridge's host: resources, documents, limits and events.
#include "shell/bridge_host.h"

#include <algorithm>

namespace shell::bridge {

// --- Host -------------------------------------------------------------------------

Host::~Host() = default;

// A document already marked gone is answered here and its call never reaches the bridge, so no
// handler runs for it. `send` is moved on only in the other branch, which leaves one answer either
// way.
void Host::receive(Caller caller, const Json& id, std::string_view call, Reply::Send send) {
  if (is_gone(document_of(caller))) return send(error_answer(id, "the page that made this call has gone away"));
  bridge->handle(std::move(caller), call, std::move(send));
}

// Ids come from one counter for all pages and are never handed out twice, so a stale id can't come
// to name a newer resource. Ownership rests on the stored document, not on the number.
std::uint64_t Host::add(const Caller& owner, std::shared_ptr<Resource> resource) {
  watch_window(owner.window);
  const std::uint64_t rid = next_rid_++;
  resources_[rid] = Owned{document_of(owner), std::move(resource)};
  return rid;
}

Usage& Usage::operator-=(const Usage& o) {
  const auto less = [](std::uint64_t& a, std::uint64_t b) { a -= std::min(a, b); };
  less(pixels, o.pixels), less(menus, o.menus), less(items, o.items), less(trays, o.trays);
  less(resources, o.resources), less(bytes, o.bytes), less(listeners, o.listeners);
  return *this;
}

std::string Host::over_limits(const Caller& caller, const Usage& more, const Usage& released) const {
  const Document doc = document_of(caller);
  Usage now;
  for (const auto& [rid, owned] : resources_) {
    if (owned.owner != doc) continue;
    Usage u = owned.resource->usage();
    u.resources = 1;
    now += u;
  }
  for (const auto& [id, l] : listeners_) {
    if (l.owner == doc) now += Usage{.bytes = l.event.size() + l.target.size(), .listeners = 1};
  }
  now -= released;
  now += more;
  const auto& cap = PAGE_LIMITS;
  if (now.pixels > cap.pixels) return "the page's images would hold more than 64 megapixels; close some first";
  if (now.bytes > cap.bytes) {
    return "the page's menus, tray icons and listeners would hold more than " + std::to_string(cap.bytes >> 20) +
           " MiB of text; close some first";
  }
  if (now.menus > cap.menus) return "a page may have at most " + std::to_string(cap.menus) + " menus at a time";
  if (now.items > cap.items) return "a page may have at most " + std::to_string(cap.items) + " menu items at a time";
  if (now.trays > cap.trays) return "a page may have at most " + std::to_string(cap.trays) + " tray icons at a time";
  if (now.resources > cap.resources) {
    return "a page may have at most " + std::to_string(cap.resources) + " resources at a time";
  }
  if (now.listeners > cap.listeners) {
    return "a page may have at most " + std::to_string(cap.listeners) + " listeners at a time";
  }
  return {};
}

bool Host::refuse_over_limits(Call& call, const Usage& more, const Usage& released) const {
  auto why = over_limits(call.caller, more, released);
  if (why.empty()) return false;
  call.reply.fail("\"" + std::string(call.op.name) + "\": " + why);
  return true;
}

// An unknown id and another document's id give the same null, so a page can't tell from it whether
// someone else's resource exists.
std::shared_ptr<Resource> Host::find(const Caller& caller, std::uint64_t rid) const {
  auto it = resources_.find(rid);
  if (it == resources_.end() || it->second.owner != document_of(caller)) return nullptr;
  return it->second.resource;
}

// Compares object addresses, one entry at a time. 0 means not found, and is free for that because
// ids start at 1.
std::uint64_t Host::rid_of(const Document& owner, const Resource* resource) const {
  for (const auto& [rid, owned] : resources_) {
    if (owned.owner == owner && owned.resource.get() == resource) return rid;
  }
  return 0;
}

// In ascending id order, which is the order of creation. The returned pointers share ownership, so
// the objects outlive a `close()` made while the list is in use.
std::vector<std::shared_ptr<Resource>> Host::resources_of(const Document& owner) const {
  std::vector<std::shared_ptr<Resource>> out;
  for (const auto& [rid, owned] : resources_) {
    if (owned.owner == owner) out.push_back(owned.resource);
  }
  return out;
}

bool Host::replace(const Caller& caller, std::uint64_t rid, std::shared_ptr<Resource> resource) {
  auto it = resources_.find(rid);
  if (it == resources_.end() || it->second.owner != document_of(caller)) return false;
  std::swap(it->second.resource, resource);
  resource.reset();
  return true;
}

bool Host::close(const Caller& caller, std::uint64_t rid) {
  auto it = resources_.find(rid);
  if (it == resources_.end() || it->second.owner != document_of(caller)) return false;
  // Destroying a resource may run code that looks at the table (a tray icon
  // going away): take it out first.
  auto resource = std::move(it->second.resource);
  resources_.erase(it);
  resource.reset();
  return true;
}

// Works by window label, so entries of every document that window has shown go together. Resources
// are only moved aside in the first loop; they are destroyed at the end, when both tables are
// settled and a destructor that looks at them finds none of this window's entries.
void Host::documents_gone(const std::string& window) {
  std::vector<std::shared_ptr<Resource>> dropped;
  for (auto it = resources_.begin(); it != resources_.end();) {
    if (it->second.owner.window == window) {
      // Must come before the erase, which destroys the entry that holds the owner.
      gone_.insert(it->second.owner);
      dropped.push_back(std::move(it->second.resource));
      it = resources_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = listeners_.begin(); it != listeners_.end();) {
    if (it->second.owner.window == window) {
      gone_.insert(it->second.owner);
      it = listeners_.erase(it);
    } else {
      ++it;
    }
  }
  dropped.clear();
}

void Host::watch_window(const std::string& window) {
  // The label is captured by copy because the callback may run long after the argument is gone. It
  // also holds `this`, so the host must still exist when it fires.
  transport_.watch(window, [this, window] { documents_gone(window); });
}

void Host::deliver(const Document& doc, const Json& message) {
  // Compact, with everything outside ASCII escaped. Invalid UTF-8 in a payload becomes the
  // replacement character; the default handler would throw instead.
  transport_.deliver(doc, message.dump(-1, ' ', true, Json::error_handler_t::replace));
}

// --- Events -----------------------------------------------------------------------

std::uint64_t Host::listen(const Caller& caller, std::string event, std::string target) {
  watch_window(caller.window);
  // Counted apart from resource ids, so listener 3 and resource 3 can both exist.
  const std::uint64_t id = next_listener_++;
  listeners_[id] = Listener{document_of(caller), std::move(event), std::move(target)};
  return id;
}

bool Host::unlisten(const Caller& caller, const std::string& event, std::uint64_t id) {
  auto it = listeners_.find(id);
  if (it == listeners_.end() || it->second.owner != document_of(caller) || it->second.event != event) return false;
  listeners_.erase(it);
  return true;
}

void Host::emit(const std::string& event, const std::string& target, const Json& payload) {
  // Collected first: a delivery never runs page code synchronously, but
  // keep the loop independent of the table all the same. Each document
  // hears the emit once, with the ids of its listeners in the order they
  // were made: a page that listens a thousand times still gets one copy.
  std::vector<std::pair<Document, Json>> to;
  for (const auto& [id, l] : listeners_) {
    if (l.event != event) continue;
    if (target != "any" && l.target != "any" && l.target != target) continue;
    auto it = std::find_if(to.begin(), to.end(), [&](const auto& d) { return d.first == l.owner; });
    if (it == to.end()) it = to.insert(to.end(), {l.owner, Json::array()});
    it->second.push_back(id);
  }
  if (to.empty()) return;
  Json message{{"kind", "event"}, {"event", event}, {"payload", payload}};
  for (auto& [doc, ids] : to) {
    message["ids"] = std::move(ids);
    deliver(doc, message);
  }
}

bool Host::has_listeners(const std::string& event) const {
  for (const auto& [id, l] : listeners_) {
    if (l.event == event) return true;
  }
  return false;
}

namespace {

// Event names are short words with a few separators, so that they can be
// told apart and logged safely; payloads are any JSON.
bool valid_event_name(const std::string& name) {
  if (name.empty() || name.size() > 200) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// The test comes first because reading a missing key of a const JSON object is undefined.
std::string listener_target(const Call& call, const std::string& fallback) {
  return call.args.contains("target") ? call.args["target"].get<std::string>() : fallback;
}

}  // namespace

void add_event_operations(Host& host, Handlers& h) {
  auto listen = [&host](Call call, std::string target) {
    const std::string event = call.args["event"];
    if (!valid_event_name(event)) return call.reply.fail("\"" + std::string(call.op.name) + "\": invalid event name");
    if (host.refuse_over_limits(call, {.bytes = event.size() + target.size(), .listeners = 1})) return;
    if (event.starts_with("window:")) start_window_events(host, target == "any" ? call.caller.window : target);
    if (event.starts_with("app:")) start_app_events(host);
    call.reply.ok(host.listen(call.caller, event, std::move(target)));
  };
  auto unlisten = [&host](Call call) {
    if (!host.unlisten(call.caller, call.args["event"], call.args["id"].get<std::uint64_t>())) {
      return call.reply.fail("\"" + std::string(call.op.name) + "\": no such listener");
    }
    call.reply.ok();
  };
  h["event.listen"] = [listen](Call call) {
    auto target = listener_target(call, "any");
    listen(std::move(call), std::move(target));
  };
  h["event.unlisten"] = unlisten;
  h["app.listen"] = [listen](Call call) { listen(std::move(call), "app"); };
  h["app.unlisten"] = unlisten;
  auto emit = [&host](Call call, const std::string& target) {
    const std::string event = call.args["event"];
    if (!valid_event_name(event)) return call.reply.fail("\"" + std::string(call.op.name) + "\": invalid event name");
    host.emit(event, target, call.args.value("payload", Json()));
    call.reply.ok();
  };
  h["event.emit"] = [emit](Call call) { emit(std::move(call), "any"); };
  h["event.emit_to"] = [emit](Call call) {
    const std::string target = call.args["target"];
    emit(std::move(call), target);
  };
  h["resources.close"] = [&host](Call call) {
    if (!host.close(call.caller, call.args["rid"].get<std::uint64_t>())) {
      return call.reply.fail("\"resources.close\": no such resource of this page");
    }
    call.reply.ok();
  };
}

Handlers portable_handlers(Host& host) {
  Handlers handlers;
  add_app_operations(host, handlers);
  add_event_operations(host, handlers);
  add_menu_operations(host, handlers);
  add_path_operations(host, handlers);
  add_tray_operations(host, handlers);
  return handlers;
}

}  // namespace shell::bridge

// Backend contract (shell/backend_contract.cmake): a backend defines what this header declares.
// The page bridge's host: what pages made (their resources, under the limits
// every page lives within), the documents they belong to, and the events
// pages listen to. It reaches pages only through its PageTransport, so it
// is the same on every platform. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_core.h"
#include "shell/bridge.h"
#include "shell/page_transport.h"

namespace shell::bridge {

// What a page holds in the UI process, against the limits every page lives
// within.
struct Usage {
  std::uint64_t pixels = 0;  // of images, icons included, 4 bytes each
  std::uint64_t menus = 0;   // menus and submenus
  std::uint64_t items = 0;   // every other menu item
  std::uint64_t trays = 0;   // tray icons the page put up
  std::uint64_t resources = 0;
  // Of the text the page's resources and listeners keep: menu texts and
  // ids, tooltips, titles, event names and targets.
  std::uint64_t bytes = 0;
  std::uint64_t listeners = 0;
  Usage& operator+=(const Usage& o) {
    pixels += o.pixels, menus += o.menus, items += o.items, trays += o.trays, resources += o.resources;
    bytes += o.bytes, listeners += o.listeners;
    return *this;
  }
  // Less what is let go of, never below nothing.
  Usage& operator-=(const Usage& o);
};

// A page's share of the UI process: 256 MiB of pixels, 16 MiB of text, and
// counts far above what a real menu, tray or page script needs. Real menus
// and tooltips hold kilobytes of text (4096 items of 64 bytes are 256 KiB);
// 16 MiB is room for any of them many times over, while what a page can
// pin, with the copies each showing of a menu keeps, stays a small part of
// the process.
inline constexpr Usage PAGE_LIMITS{.pixels = std::uint64_t{64} * 1024 * 1024,
                                   .menus = 256,
                                   .items = 4096,
                                   .trays = 16,
                                   .resources = 8192,
                                   .bytes = std::uint64_t{16} * 1024 * 1024,
                                   .listeners = 1024};

// Something a page made (an image, a menu, a tray icon) that lives until
// the page closes it or its document goes away.
struct Resource {
  virtual ~Resource() = default;
  virtual std::string_view kind() const = 0;
  // What it holds now; a resource counts itself as one.
  virtual Usage usage() const { return {}; }
};

class Host {
 public:
  // The application's host, made by the backend with its transport the
  // first time it is asked for.
  static Host& of(AppCore& core);

  Host(AppCore& core, PageTransport& transport) : core(core), transport_(transport) {}
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  ~Host();

  AppCore& core;
  std::unique_ptr<Bridge> bridge;

  // --- Calls from pages ---
  // A call as the transport received it, `id` as far as the transport could
  // read it (for an answer made before the call is read): refused when the
  // calling document has gone, else judged and answered by the bridge.
  // `send` gets the answer's JSON, now or later, exactly once.
  void receive(Caller caller, const Json& id, std::string_view call, Reply::Send send);

  // --- Resources, owned by the document that made them ---
  std::uint64_t add(const Caller& owner, std::shared_ptr<Resource> resource);
  // The caller's own resource `rid` of type T; on any mismatch the call is
  // answered with an error and null comes back.
  template <class T>
  std::shared_ptr<T> get(Call& call, std::string_view arg = "rid") {
    auto r = std::dynamic_pointer_cast<T>(find(call.caller, call.args.value(std::string(arg), std::uint64_t(0))));
    if (!r) {
      const bool vowel = std::string_view("aeiou").find(T::KIND.front()) != std::string_view::npos;
      call.reply.fail("\"" + std::string(call.op.name) + "\": " + std::string(arg) + " is not " +
                      (vowel ? "an " : "a ") + std::string(T::KIND) + " of this page");
    }
    return r;
  }
  // Why the caller's page may not take on `more` on top of what it holds
  // (less what it is about to let go of, `released`), or empty when it
  // may. Every call that makes or grows a resource or a listener asks
  // first, before it builds anything.
  std::string over_limits(const Caller& caller, const Usage& more, const Usage& released = {}) const;
  std::string over_limits(const Caller& caller, const Usage& more, std::uint64_t released_pixels) const {
    return over_limits(caller, more, Usage{.pixels = released_pixels});
  }
  // Fails the call with that reason; true when it did.
  bool refuse_over_limits(Call& call, const Usage& more, const Usage& released = {}) const;
  bool refuse_over_limits(Call& call, const Usage& more, std::uint64_t released_pixels) const {
    return refuse_over_limits(call, more, Usage{.pixels = released_pixels});
  }
  std::shared_ptr<Resource> find(const Caller& caller, std::uint64_t rid) const;
  std::uint64_t rid_of(const Document& owner, const Resource* resource) const;
  // Puts `resource` in the place of the caller's resource `rid` (a stand-in
  // that held its room while it was being made); false when that is gone.
  bool replace(const Caller& caller, std::uint64_t rid, std::shared_ptr<Resource> resource);
  std::vector<std::shared_ptr<Resource>> resources_of(const Document& owner) const;
  bool close(const Caller& caller, std::uint64_t rid);

  // --- Documents ---
  // Releases everything the window's documents made and forgets their
  // listeners; calls still in flight from them are refused from now on.
  void documents_gone(const std::string& window);
  bool is_gone(const Document& doc) const { return gone_.contains(doc); }

  // --- Delivery into a document's page ---
  void deliver(const Document& doc, const Json& message);

  // --- Events ---
  std::uint64_t listen(const Caller& caller, std::string event, std::string target);
  bool unlisten(const Caller& caller, const std::string& event, std::uint64_t id);
  // Delivers to every listener of `event` whose target is "any" or `target`
  // (every listener when `target` is "any"): one message to each document,
  // naming its listeners, so the payload crosses once whatever their number.
  void emit(const std::string& event, const std::string& target, const Json& payload);
  bool has_listeners(const std::string& event) const;

 private:
  // Has documents_gone() run when the window's documents end, from the
  // first time one of its pages makes something that must not outlive the
  // page, so pages that use nothing cost nothing.
  void watch_window(const std::string& window);

  struct Owned {
    Document owner;
    std::shared_ptr<Resource> resource;
  };
  struct Listener {
    Document owner;
    std::string event, target;
  };
  std::uint64_t next_rid_ = 1;
  std::uint64_t next_listener_ = 1;
  std::map<std::uint64_t, Owned> resources_;
  std::map<std::uint64_t, Listener> listeners_;
  PageTransport& transport_;
  std::set<Document> gone_;
};

// --- Supplied by the backend ---
// Window and application events begin to flow once someone listens.
void start_window_events(Host& host, const std::string& window);
void start_app_events(Host& host);

// The handlers of every operation group that needs nothing of the platform
// (app, event, menu, path, resources, tray); a backend adds its own groups'
// (window, image) to these.
Handlers portable_handlers(Host& host);
// Each of those groups' handlers, one file of operations each.
void add_app_operations(Host& host, Handlers& handlers);
void add_event_operations(Host& host, Handlers& handlers);
void add_menu_operations(Host& host, Handlers& handlers);
void add_path_operations(Host& host, Handlers& handlers);
void add_tray_operations(Host& host, Handlers& handlers);

}  // namespace shell::bridge

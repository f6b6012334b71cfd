// The freedesktop.org notification protocol over GDBus. A notification is
// known by the caller's key; the server's id arrives with Notify's answer,
// and until then a close or a replacement is only noted, and carried out
// once the id is known.
#include "shell/linux/notifications.h"

#include <gio/gio.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "shell/linux/gobject_ptr.h"
#include "shell/notification_slots.h"
#include "shell/utf8.h"

namespace shell {
namespace {

// Sends notifications to the desktop's server and turns its signals into events for the caller. A
// request goes from show(), through a queue while the session bus is still being fetched, to
// send(), and its answer comes back in on_notified(). The state holds two maps that mirror each
// other, key to server id and id to key, and every path that ends a notification must clear its
// entry in both. Callbacks hold the state weakly, so an answer that arrives after the owner is
// destroyed finds nothing and only frees its own data.
constexpr const char* SERVER_NAME = "org.freedesktop.Notifications";
constexpr const char* SERVER_PATH = "/org/freedesktop/Notifications";
constexpr const char* SERVER_INTERFACE = "org.freedesktop.Notifications";
// A server that does not answer within this makes the notification fail.
constexpr int CALL_TIMEOUT_MS = 5000;
// Notify calls waiting for the bus or for their answer, over every page:
// beyond this a notification fails at once, so a page that makes them
// faster than the server answers holds no more than this many.
constexpr std::size_t MAX_IN_FLIGHT = 4 * MAX_PAGE_NOTIFICATIONS;

// Owns copies of its strings, because it may sit in the queue long after the caller's views are
// gone. A `replaces` of 0 means it replaces nothing.
struct Request {
  std::uint64_t key;
  std::uint64_t replaces;
  std::string title, body;
};

}  // namespace

struct DesktopNotifications::State {
  Identity identity;
  std::function<void(std::uint64_t, Event)> on_event;
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  GObjectPtr<GDBusConnection> bus;
  // Set once fetching the bus has failed; it is never cleared, so each later show() fails at once
  // without another try.
  bool no_bus = false;
  std::vector<guint> subscriptions;
  // Whether the server reads markup in a body; until it says, it might.
  bool body_markup = true;
  std::vector<Request> waiting_for_bus;
  // Counts queued requests as well as sent ones: show() adds one, and on_notified() or on_bus()
  // takes it off exactly once per request.
  std::size_t in_flight = 0;
  // Every notification asked for and not yet gone; 0 while Notify has not
  // answered.
  std::map<std::uint64_t, guint32> server_ids;
  // Keys closed or replaced before their server id was known.
  std::set<std::uint64_t> drop_when_known;
  // Holds an id only after Notify's answer, so signals about other programs' notifications, or
  // about ones already closed here, match nothing.
  std::map<guint32, std::uint64_t> keys;  // the server's ids of those on show
};

namespace {

using State = DesktopNotifications::State;
using Event = DesktopNotifications::Event;

struct Reply {
  std::weak_ptr<State> state;
  std::uint64_t key;
};

// Events go out from the loop, so that the caller is never called back in
// the middle of its own call.
void post_event(const std::shared_ptr<State>& state, std::uint64_t key, Event event) {
  struct Posted {
    std::weak_ptr<State> state;
    std::uint64_t key;
    Event event;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer p) -> gboolean {
        const auto& posted = *static_cast<Posted*>(p);
        // The locked pointer keeps the state alive through the handler, even if the handler
        // destroys the DesktopNotifications that owns it.
        if (auto s = posted.state.lock()) s->on_event(posted.key, posted.event);
        return G_SOURCE_REMOVE;
      },
      new Posted{state, key, event}, [](gpointer p) { delete static_cast<Posted*>(p); });
}

// Clears only the id-to-key side; the caller erases the key from server_ids.
void close_on_server(State& s, guint32 id) {
  s.keys.erase(id);
  if (!s.bus) return;
  // No cancellable is passed, so the destructor can still send these after cancelling everything
  // else. The answer is ignored, and a server that is not running is not started just to close
  // something.
  g_dbus_connection_call(s.bus.get(), SERVER_NAME, SERVER_PATH, SERVER_INTERFACE, "CloseNotification",
                         g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, CALL_TIMEOUT_MS, nullptr,
                         nullptr, nullptr);
}

void on_notified(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  guint32 id = 0;
  // There is no answer after a timeout, a cancel or a server error; id then stays 0, which is
  // handled below as a failure.
  if (answer) {
    g_variant_get(answer, "(u)", &id);
    g_variant_unref(answer);
  }
  if (error) g_error_free(error);
  auto state = reply->state.lock();
  if (!state) return;
  auto& s = *state;
  --s.in_flight;
  // Checked before failure, so a notification that was closed or replaced while waiting gets no
  // Failed event even if the call failed.
  const bool dropped = s.drop_when_known.erase(reply->key) > 0;
  if (dropped) {
    s.server_ids.erase(reply->key);
    if (id) close_on_server(s, id);
    return;
  }
  if (!id) {
    s.server_ids.erase(reply->key);
    post_event(state, reply->key, Event::Failed);
    return;
  }
  // A server that hands out an id it already gave another (a replacement's)
  // takes that one away.
  if (auto old = s.keys.find(id); old != s.keys.end() && old->second != reply->key) s.server_ids.erase(old->second);
  s.server_ids[reply->key] = id;
  s.keys[id] = reply->key;
}

// Needs the bus, and the key already entered in server_ids with id 0.
void send(const std::shared_ptr<State>& state, const Request& request) {
  auto& s = *state;
  guint32 replaces_id = 0;
  if (auto old = s.server_ids.find(request.replaces); request.replaces && old != s.server_ids.end()) {
    if (old->second) {
      // With key 1 on show as id 7, a request for key 2 replacing 1 forgets both entries and sends
      // 7. If the server answers 7, that id then belongs to key 2, and key 1 hears nothing.
      replaces_id = old->second;
      s.keys.erase(old->second);
      s.server_ids.erase(old);
    } else {
      // The old one has no id to replace yet, so the new one goes out as a separate notification
      // and the old is closed when its own answer arrives.
      s.drop_when_known.insert(request.replaces);
    }
  }
  // Where markup is read, an unescaped ampersand or angle bracket in the text would be parsed as
  // markup; where it is not, escaping would show the entities literally.
  gchar* escaped = s.body_markup ? g_markup_escape_text(request.body.c_str(), -1) : nullptr;
  const char* body = escaped ? escaped : request.body.c_str();
  const char* actions[] = {"default", s.identity.action_label.c_str(), nullptr};
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(s.identity.desktop_entry.c_str()));
  GVariant* args = g_variant_new("(susss^as@a{sv}i)", s.identity.app_name.c_str(), replaces_id, s.identity.icon.c_str(),
                                 request.title.c_str(), body, actions, g_variant_builder_end(&hints), -1);
  // The variant has copied the text by now, so the escaped buffer can go before the call is made.
  g_free(escaped);
  g_dbus_connection_call(s.bus.get(), SERVER_NAME, SERVER_PATH, SERVER_INTERFACE, "Notify", args, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, s.cancellable.get(), on_notified,
                         new Reply{state, request.key});
}

void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant* params,
               gpointer data) {
  auto state = static_cast<std::weak_ptr<State>*>(data)->lock();
  if (!state) return;
  auto& s = *state;
  guint32 id = 0;
  const std::string name = signal;
  // The types are checked first because g_variant_get requires a matching format, and the signal's
  // contents come from another process.
  if (name == "ActionInvoked" && g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
    const char* action = nullptr;
    g_variant_get(params, "(u&s)", &id, &action);
    auto it = s.keys.find(id);
    // A click leaves both maps as they are; the entries go when the server reports the
    // notification closed.
    if (it != s.keys.end() && std::string(action) == "default") post_event(state, it->second, Event::Clicked);
  } else if (name == "NotificationClosed" && g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
    guint32 reason = 0;
    g_variant_get(params, "(uu)", &id, &reason);
    auto it = s.keys.find(id);
    // close_on_server() has already removed the id, so a close asked for here does not come back
    // as a Closed event.
    if (it == s.keys.end()) return;
    const auto key = it->second;
    s.keys.erase(it);
    s.server_ids.erase(key);
    post_event(state, key, Event::Closed);
  }
}

void on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  auto state = weak->lock();
  // Without an answer body_markup stays true, and bodies go on being escaped.
  if (!answer) return;
  if (state && g_variant_is_of_type(answer, G_VARIANT_TYPE("(as)"))) {
    bool markup = false;
    GVariantIter* iter = nullptr;
    const char* capability = nullptr;
    g_variant_get(answer, "(as)", &iter);
    while (g_variant_iter_next(iter, "&s", &capability)) markup = markup || std::string(capability) == "body-markup";
    g_variant_iter_free(iter);
    state->body_markup = markup;
  }
  g_variant_unref(answer);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::weak_ptr<State>> weak(static_cast<std::weak_ptr<State>*>(data));
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  // Locked only after the finish call, whose bus reference or error must be freed even when the
  // owner is gone.
  auto state = weak->lock();
  if (!state) {
    if (bus) g_object_unref(bus);
    if (error) g_error_free(error);
    return;
  }
  auto waiting = std::exchange(state->waiting_for_bus, {});
  if (!bus) {
    g_error_free(error);
    state->no_bus = true;
    for (const auto& request : waiting) {
      --state->in_flight;
      state->server_ids.erase(request.key);
      state->drop_when_known.erase(request.key);
      post_event(state, request.key, Event::Failed);
    }
    return;
  }
  state->bus.reset(bus);
  // Subscribed before any Notify is sent, so no click or close of our own notifications can be
  // missed. Each subscription owns its weak pointer and frees it when removed.
  for (const char* signal : {"ActionInvoked", "NotificationClosed"}) {
    state->subscriptions.push_back(g_dbus_connection_signal_subscribe(
        bus, SERVER_NAME, SERVER_INTERFACE, signal, SERVER_PATH, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_signal,
        new std::weak_ptr<State>(state), [](gpointer p) { delete static_cast<std::weak_ptr<State>*>(p); }));
  }
  // Not waited for: the queued requests below are sent before the answer can be handled, so their
  // bodies are escaped.
  g_dbus_connection_call(bus, SERVER_NAME, SERVER_PATH, SERVER_INTERFACE, "GetCapabilities", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, state->cancellable.get(),
                         on_capabilities, new std::weak_ptr<State>(state));
  for (const auto& request : waiting) {
    // Closed while still queued: it is never sent, and its place in the in-flight count is given
    // back.
    if (state->drop_when_known.erase(request.key)) {
      --state->in_flight;
      state->server_ids.erase(request.key);
      continue;
    }
    send(state, request);
  }
}

}  // namespace

DesktopNotifications::DesktopNotifications(Identity identity, std::function<void(std::uint64_t, Event)> on_event)
    : state_(std::make_shared<State>()) {
  state_->identity = std::move(identity);
  state_->on_event = std::move(on_event);
  g_bus_get(G_BUS_TYPE_SESSION, state_->cancellable.get(), on_bus, new std::weak_ptr<State>(state_));
}

DesktopNotifications::~DesktopNotifications() {
  g_cancellable_cancel(state_->cancellable.get());
  // Iterates over a copy, because close_on_server() erases from the map itself.
  for (auto& [id, key] : std::map(state_->keys)) close_on_server(*state_, id);
  // There are subscriptions only once the bus was obtained, so the bus is set whenever this loop
  // runs.
  for (guint subscription : state_->subscriptions) {
    g_dbus_connection_signal_unsubscribe(state_->bus.get(), subscription);
  }
}

void DesktopNotifications::show(std::uint64_t key, std::uint64_t replaces, std::string_view title,
                                std::string_view body) {
  auto& s = *state_;
  // A key still waiting or on show is refused, as a second entry would overwrite the id needed to
  // close the first.
  if (s.no_bus || s.in_flight >= MAX_IN_FLIGHT || s.server_ids.contains(key)) {
    post_event(state_, key, Event::Failed);
    return;
  }
  // D-Bus strings must be valid UTF-8, so the text is repaired first. The body is cut here, before
  // send() escapes it, so a cut cannot split an entity.
  Request request{key, replaces, shown_text(to_valid_utf8(title), MAX_NOTIFICATION_TITLE),
                  shown_text(to_valid_utf8(body), MAX_NOTIFICATION_BODY)};
  ++s.in_flight;
  // The 0 marks the key as taken at once, so close() or a replacement can find it before the
  // server answers.
  s.server_ids[key] = 0;
  if (!s.bus) {
    s.waiting_for_bus.push_back(std::move(request));
    return;
  }
  send(state_, request);
}

void DesktopNotifications::close(std::uint64_t key) {
  auto& s = *state_;
  auto it = s.server_ids.find(key);
  // An unknown key, or one already gone, is ignored, so closing twice does no harm.
  if (it == s.server_ids.end()) return;
  if (it->second) {
    close_on_server(s, it->second);
    s.server_ids.erase(it);
  } else {
    s.drop_when_known.insert(key);
  }
}

}  // namespace shell

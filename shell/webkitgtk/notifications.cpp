// Desktop notifications from the site: its top-level pages may show them
// without asking (the user installed the client for that site), every
// other origin, a frame of another origin among them, is refused without a
// prompt. They are shown through the desktop's notification server in the
// application's name (shell/linux/notifications.h), not the engine's, so
// that the server shows the client's name and icon and a click comes back
// to the client's window.
#include "shell/linux/notifications.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/notification_slots.h"
#include "shell/ui_text.h"
#include "shell/webkitgtk/web_view.h"

namespace shell {
namespace {

constexpr const char* DATA_KEY = "shell-notifications";
constexpr const char* KEY_OF_NOTIFICATION = "shell-notification-key";
constexpr const char* LABEL_OF_VIEW = "shell-notification-label";

struct Live {
  GObjectPtr<WebKitNotification> notification;
  gulong closed_handler = 0;
  WebKitWebView* view = nullptr;  // the view is watched: it outlives this entry
  std::string label;
};

struct Notifications {
  std::weak_ptr<AppCore> core;
  std::string origin;
  std::unique_ptr<DesktopNotifications> desktop;
  std::map<std::uint64_t, Live> live;
  std::map<WebKitWebView*, NotificationSlots> slots;
  std::uint64_t next_key = 1;

  Notifications() = default;
  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;
  ~Notifications() {
    // A page may keep its notifications after the client lets go of them.
    for (auto& [key, entry] : live) g_signal_handler_disconnect(entry.notification.get(), entry.closed_handler);
  }

  // The entry, taken out: the page hears nothing more of it through us.
  std::optional<Live> take(std::uint64_t key) {
    auto it = live.find(key);
    if (it == live.end()) return std::nullopt;
    Live entry = std::move(it->second);
    live.erase(it);
    g_signal_handler_disconnect(entry.notification.get(), entry.closed_handler);
    if (auto s = slots.find(entry.view); s != slots.end()) s->second.release(key);
    return entry;
  }
};

Notifications* notifications_of(WebKitWebContext* context) {
  return static_cast<Notifications*>(g_object_get_data(G_OBJECT(context), DATA_KEY));
}

void raise_window(Notifications& n, const std::string& label) {
  auto core = n.core.lock();
  if (!core) return;
  const Window window(core, label);
  window.show();
  window.unminimise();
  window.focus();
}

void on_desktop_event(Notifications& n, std::uint64_t key, DesktopNotifications::Event event) {
  if (event == DesktopNotifications::Event::Clicked) {
    auto it = n.live.find(key);
    if (it == n.live.end()) return;
    raise_window(n, it->second.label);
    webkit_notification_clicked(it->second.notification.get());
    return;
  }
  // Gone from the desktop, or never on it: the page's notification closes.
  if (auto entry = n.take(key)) webkit_notification_close(entry->notification.get());
}

// The page closed it, or the engine did for a page that went away.
void on_page_closed(WebKitNotification* notification, gpointer data) {
  auto& n = *static_cast<Notifications*>(data);
  const auto key = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(notification), KEY_OF_NOTIFICATION));
  if (n.take(key)) n.desktop->close(key);
}

bool of_the_site(const Notifications& n, WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri || n.origin.empty()) return false;
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
  gchar* text = webkit_security_origin_to_string(origin);
  const bool same = text && n.origin == text;
  g_free(text);
  webkit_security_origin_unref(origin);
  return same;
}

gboolean on_show(WebKitWebView* view, WebKitNotification* notification, gpointer data) {
  auto& n = *static_cast<Notifications*>(data);
  // Only an origin granted at the start gets here; a site frame inside a page
  // of another origin is refused all the same.
  if (!of_the_site(n, view)) {
    webkit_notification_close(notification);
    return TRUE;
  }
  auto* label = static_cast<std::string*>(g_object_get_data(G_OBJECT(view), LABEL_OF_VIEW));
  const auto key = n.next_key++;
  g_object_set_data(G_OBJECT(notification), KEY_OF_NOTIFICATION, GSIZE_TO_POINTER(key));
  const char* tag = webkit_notification_get_tag(notification);
  const auto replaced = n.slots[view].take(key, tag ? tag : "");
  Live live;
  live.notification.reset(WEBKIT_NOTIFICATION(g_object_ref(notification)));
  live.closed_handler = g_signal_connect(notification, "closed", G_CALLBACK(on_page_closed), &n);
  live.view = view;
  live.label = label ? *label : std::string();
  n.live.emplace(key, std::move(live));
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  n.desktop->show(key, replaced, title ? title : "", body ? body : "");
  if (auto old = replaced ? n.take(replaced) : std::nullopt) webkit_notification_close(old->notification.get());
  return TRUE;
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  // The site's pages never ask (they are granted from the start); whoever
  // asks is another origin.
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
  webkit_permission_request_deny(request);
  return TRUE;
}

// The engine answers `Notification.requestPermission()` "denied" whenever no
// click or key came just before, even for an origin it has already granted;
// a page of the site asks it on load, and must hear what it has. Only where
// the permission already reads granted (the site's frames), so every other
// origin still meets the engine's own request, which on_permission_request
// denies.
constexpr const char* GRANTED_REQUESTS = R"js((function () {
  if (typeof Notification !== 'function' || Notification.permission !== 'granted') return;
  var ask = Notification.requestPermission;
  Object.defineProperty(Notification, 'requestPermission', {
    configurable: true, writable: true,
    value: function requestPermission(callback) {
      var answer = Notification.permission;
      if (answer !== 'granted') return ask.apply(this, arguments);
      if (typeof callback === 'function') Promise.resolve(answer).then(callback);
      return Promise.resolve(answer);
    },
  });
})();)js";

void answer_requests_as_granted(WebKitWebView* view) {
  WebKitUserScript* script = webkit_user_script_new(GRANTED_REQUESTS, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
}

void on_view_gone(gpointer data, GObject* view) {
  auto& n = *static_cast<Notifications*>(data);
  for (auto key : n.slots[reinterpret_cast<WebKitWebView*>(view)].ids()) {
    if (n.take(key)) n.desktop->close(key);
  }
  n.slots.erase(reinterpret_cast<WebKitWebView*>(view));
}

}  // namespace

void allow_site_notifications(AppCore& core, WebKitWebContext* context) {
  auto* n = new Notifications;
  n->core = core.weak_from_this();
  n->origin = core.config.notification_origin;
  const auto& identifier = core.config.identifier;
  n->desktop = std::make_unique<DesktopNotifications>(
      DesktopNotifications::Identity{core.config.package.product_name, identifier, identifier, text::NOTIFICATION_OPEN},
      [n](std::uint64_t key, DesktopNotifications::Event event) { on_desktop_event(*n, key, event); });
  g_object_set_data_full(G_OBJECT(context), DATA_KEY, n, [](gpointer p) { delete static_cast<Notifications*>(p); });
  // Given to each web process as it starts, so that a page of the site
  // finds `Notification.permission` granted before it has asked anything.
  g_signal_connect(context, "initialize-notification-permissions", G_CALLBACK(+[](WebKitWebContext* c, gpointer data) {
                     const auto& origin = static_cast<Notifications*>(data)->origin;
                     if (origin.empty()) return;
                     WebKitSecurityOrigin* site = webkit_security_origin_new_for_uri(origin.c_str());
                     GList* allowed = g_list_prepend(nullptr, site);
                     webkit_web_context_initialize_notification_permissions(c, allowed, nullptr);
                     g_list_free(allowed);
                     webkit_security_origin_unref(site);
                   }),
                   n);
}

void connect_notifications(AppCore& core, WindowEntry& entry) {
  auto* n = notifications_of(web_context(core));
  WebKitWebView* view = entry.view;
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  answer_requests_as_granted(view);
  if (!n) return;
  g_object_set_data_full(G_OBJECT(view), LABEL_OF_VIEW, new std::string(entry.spec.label),
                         [](gpointer p) { delete static_cast<std::string*>(p); });
  g_signal_connect(view, "show-notification", G_CALLBACK(on_show), n);
  g_object_weak_ref(G_OBJECT(view), on_view_gone, n);
}

}  // namespace shell

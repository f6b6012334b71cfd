// The navigation hook in front of a window's web view.
//
// Design note.
//
// The hook judges what the window itself shows: its top frame's
// navigations and requests for a new window. Frames inside a page (a video
// embed, a map, a widget) load in their frame: a page load never launches
// anything. And an address the window does not show must not be requested
// by the window at all, however the page went there (a script, a form, a
// meta refresh, a redirect the site answered): the request alone can use up
// a one-time link, post a form, or leave the other host's cookies in our
// jar.
//
// The engine's navigation decision cannot tell a frame's navigation from
// the top frame's until the response arrives, which is too late for that.
// So two things judge:
// - A navigation someone started (a link clicked, a script running for a
//   click) is judged at once, wherever it was clicked, before anything is
//   requested: the user asked to go there, so an embed's link to the top
//   goes to the browser too.
// - Every other top-frame load is held to the rules of top_frame_rules.h,
//   which the engine's content blocker applies in the web process before
//   the request is sent, redirects included, and which lets frames be. A
//   load it stops fails with its "blocked" error, naming the address the
//   navigation started at; for a redirect the target is the one the
//   redirect's own navigation decision named just before. That address
//   goes to the hook, which hands it to the browser.
// Such unasked hand-offs are rate-limited (unasked_launches.h).
//
// The rules are compiled when the window is made and are in place before
// the window's first web address loads: until then, web navigations wait.
// Should the engine fail to compile them (no folder to keep them
// in), the window falls back to judging a load when its response shows
// it is the top frame's, and says so once on standard error.
#include "shell/webkitgtk/navigation.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "shell/linux/private_files.h"
#include "shell/top_frame_rules.h"
#include "shell/unasked_launches.h"

namespace shell {

void report_refused(WebKitWebView* view, const char* failing_uri);  // web_view.cpp

namespace {

// The engine's error for a load its content blocker stopped. WebKitGTK
// gives it no name of its own: it is the WebKit error code of every port.
constexpr int BLOCKED_BY_CONTENT_BLOCKER = 104;

struct Guard {
  WindowEntry* entry = nullptr;
  bool rules_ready = false;                 // in place, or given up on
  std::vector<WebKitPolicyDecision*> held;  // web navigations waiting for the rules
  std::string redirect_target;              // the last redirect to an address the window does not show
  UnaskedLaunches unasked;

  ~Guard() {
    for (auto* decision : held) {
      webkit_policy_decision_ignore(decision);
      g_object_unref(decision);
    }
  }

  bool judging() const { return bool(entry->spec.on_navigation); }

  bool shows(const Url& url) const {
    if (!judging()) return true;
    if (url.scheme() != "http" && url.scheme() != "https") return true;
    for (const auto& host : entry->spec.shown_hosts) {
      if (url.host() == host) return true;
    }
    return false;
  }

  // An address no one asked for leaves, unless one did so just now.
  void hand_off_unasked(const Url& url) {
    if (unasked.take(UnaskedLaunches::Clock::now())) (void)entry->spec.on_navigation(url);
  }

  void release_held() {
    rules_ready = true;
    for (auto* decision : std::exchange(held, {})) {
      webkit_policy_decision_use(decision);
      g_object_unref(decision);
    }
  }
};

Guard& guard_of(WebKitWebView* view) { return *static_cast<Guard*>(g_object_get_data(G_OBJECT(view), "shell-guard")); }

// Whether a navigation is a person's own doing: a link clicked, or a script
// running for a click.
bool user_initiated(WebKitNavigationAction* action) {
  return webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
         webkit_navigation_action_is_user_gesture(action);
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  auto& guard = guard_of(view);
  auto& spec = guard.entry->spec;
  if (!guard.judging()) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    auto url = Url::from_serialised(uri ? uri : "");
    if (!url) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (user_initiated(action) && !spec.on_navigation(*url)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (!guard.shows(*url) && webkit_navigation_action_is_redirect(action)) guard.redirect_target = uri;
    if (!guard.rules_ready && (url->scheme() == "http" || url->scheme() == "https")) {
      guard.held.push_back(WEBKIT_POLICY_DECISION(g_object_ref(decision)));
      return TRUE;
    }
    return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Without the rules, this is where a top-frame load of another host is
    // first known as such.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    auto url = Url::from_serialised(uri ? uri : "");
    if (!url || !guard.shows(*url)) {
      webkit_policy_decision_ignore(decision);
      if (url) guard.hand_off_unasked(*url);
      return TRUE;
    }
    return FALSE;
  }
  // A request for a new window goes on to "create", which routes it.
  return FALSE;
}

// A new window is asked for (a link or window.open in a frame, the context
// menu's "Open Link/Image in New Window"). There is one window: the address
// is routed as a link to it in the page would be, into this window when the
// policy lets it in, to the browser otherwise. Anything but a web address (a
// blank window a script means to write into) is refused, so the user's page
// is never replaced by an empty one.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  auto& guard = guard_of(view);
  const char* given = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = given ? given : "";
  auto url = Url::from_serialised(uri);
  if (!url || (url->scheme() != "http" && url->scheme() != "https")) return nullptr;
  if (!guard.shows(*url) && !webkit_navigation_action_is_user_gesture(action)) {
    guard.hand_off_unasked(*url);
    return nullptr;
  }
  if (guard.judging() && !guard.entry->spec.on_navigation(*url)) return nullptr;
  // Loaded once the engine is done asking for the window it did not get;
  // a load started from inside this signal is dropped.
  struct Pending {
    GObjectPtr<WebKitWebView> view;
    std::string uri;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto& p = *static_cast<Pending*>(data);
        webkit_web_view_load_uri(p.view.get(), p.uri.c_str());
        return G_SOURCE_REMOVE;
      },
      new Pending{GObjectPtr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref(view))), uri},
      [](gpointer data) { delete static_cast<Pending*>(data); });
  return nullptr;
}

// A scheme the engine cannot show (mailto:, tel:, ...) fails its load before
// anything is committed. GTK's default answer replaces the page with an error
// page; keep the page the user was on instead, as other WebKit ports do.
//
// A top-frame load the rules stopped goes to the browser now, and the page
// stays. So does one that was not judged before its request and fails
// before any response (only without the rules).
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* failing_uri, GError* error, gpointer) {
  const bool unshowable =
      (error->domain == WEBKIT_POLICY_ERROR && error->code == WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI) ||
      (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL);
  if (unshowable) return TRUE;
  auto& guard = guard_of(view);
  const std::string failed = failing_uri ? failing_uri : "";
  auto url = Url::from_serialised(failed);
  if (error->domain == WEBKIT_POLICY_ERROR && error->code == BLOCKED_BY_CONTENT_BLOCKER) {
    // Stopped at the address it started at, or, when that one is shown
    // here, at the redirect that led elsewhere.
    std::string target = url && !guard.shows(*url) ? failed : std::string();
    std::string redirected = std::exchange(guard.redirect_target, {});
    if (target.empty()) target = std::move(redirected);
    if (auto away = Url::from_serialised(target)) guard.hand_off_unasked(*away);
    // Refused: the window's own failure handling hears of it as such, so
    // the engine's "finished" that follows is not a page loaded.
    report_refused(view, failing_uri);
    return TRUE;
  }
  const bool stopped = (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) ||
                       error->domain == WEBKIT_POLICY_ERROR;
  if (event == WEBKIT_LOAD_STARTED && !stopped && url && !guard.shows(*url)) {
    guard.hand_off_unasked(*url);
    report_refused(view, failing_uri);
    return TRUE;
  }
  return FALSE;
}

// The rules are compiled into a file the engine maps; the folders tried,
// in order: the application's cache folder, then its runtime folder (a
// cache folder that cannot be used has been named on stderr already).
struct Compiling {
  GObjectPtr<WebKitWebView> view;
  std::string identifier;
  GBytes* source = nullptr;
  std::vector<std::string> folders;

  ~Compiling() { g_bytes_unref(source); }
};

void on_rules_compiled(GObject* store, GAsyncResult* result, gpointer data);

void compile_rules(std::unique_ptr<Compiling> compiling) {
  const std::string folder = compiling->folders.front();
  compiling->folders.erase(compiling->folders.begin());
  GObjectPtr<WebKitUserContentFilterStore> store(webkit_user_content_filter_store_new(folder.c_str()));
  Compiling* raw = compiling.release();
  webkit_user_content_filter_store_save(store.get(), raw->identifier.c_str(), raw->source, nullptr, on_rules_compiled,
                                        raw);
}

void on_rules_compiled(GObject* store, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Compiling> compiling(static_cast<Compiling*>(data));
  GError* error = nullptr;
  WebKitUserContentFilter* filter =
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  g_clear_error(&error);
  if (!filter && !compiling->folders.empty()) return compile_rules(std::move(compiling));
  WebKitWebView* view = compiling->view.get();
  if (filter) {
    webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(view), filter);
    webkit_user_content_filter_unref(filter);
  } else {
    std::fputs(
        "quillon: no folder to keep the window's navigation rules in; other sites' pages are stopped "
        "only when they answer\n",
        stderr);
  }
  guard_of(view).release_held();
}

}  // namespace

void guard_navigation(AppCore& core, WindowEntry& entry, WebKitWebView* view) {
  auto* guard = new Guard;
  guard->entry = &entry;
  g_object_set_data_full(G_OBJECT(view), "shell-guard", guard, [](gpointer p) { delete static_cast<Guard*>(p); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  if (!guard->judging()) {
    guard->rules_ready = true;
    return;
  }

  const std::string rules = top_frame_rules(entry.spec.shown_hosts);
  auto compiling = std::make_unique<Compiling>();
  compiling->view.reset(WEBKIT_WEB_VIEW(g_object_ref(view)));
  compiling->identifier = "top-frame-" + entry.spec.label;
  compiling->source = g_bytes_new(rules.data(), rules.size());
  const std::string& id = core.config.identifier;
  compiling->folders = {private_app_dir(g_get_user_cache_dir(), id) + "/top-frame-rules"};
  const std::string runtime = std::string(g_get_user_runtime_dir()) + "/" + id + "-top-frame-rules";
  if (runtime != compiling->folders.front()) compiling->folders.push_back(runtime);
  compile_rules(std::move(compiling));
}

}  // namespace shell

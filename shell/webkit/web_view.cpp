// The WebKit half of a window: the application scheme, the navigation
// policy, new-window requests, load failures and web-process loss, the
// engine's context, and the web view itself with its user content.
#include "shell/webkit/web_view.h"

#include <utility>

#include "shell/fatal.h"
#include "shell/page_store.h"
#include "shell/webkit/page_bridge.h"
#include "shell/webkit/render_policy.h"
#include "shell/webkit/site_data.h"

namespace shell {
namespace {

void serve_local(WebKitURISchemeRequest* request, gpointer data) {
  auto& core = *static_cast<AppCore*>(data);
  // Only the application origin (host "localhost") has pages.
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const auto url = Url::from_serialised(uri ? uri : "");
  const bool ours = url && url->host() == std::string(LOCAL_HOST);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto page = ours ? core.config.pages.serve(path ? path : "") : std::nullopt;
  if (!page) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* body = new std::string(std::move(page->body));
  const auto length = gint64(body->size());
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_content_type(response.get(),
                                              (std::string(page->mime_type) + "; charset=utf-8").c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Whether a navigation is a person's own doing: a link clicked, or a script
// running for a click. Those are judged before anything is requested.
bool user_initiated(WebKitNavigationAction* action) {
  return webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
         webkit_navigation_action_is_user_gesture(action);
}

// The navigation hook judges what the window itself shows: main-frame
// navigations and requests for a new window. Frames inside a page (a video
// embed, a map, a widget) load in their frame: a page load never launches
// anything.
//
// The engine does not say which frame a navigation is for until its response
// arrives. So a navigation a person started is judged at once (a link to
// another site leaves for the browser before any request, wherever it was
// clicked), and any other one (a frame's own load, a script, a redirect, a
// form) is judged when the response shows whether it is for the main frame,
// or when a main-frame load fails before any response.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& entry = *static_cast<WindowEntry*>(data);
  if (!entry.spec.on_navigation) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    auto url = Url::from_serialised(uri ? uri : "");
    if (!url) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (user_initiated(action) && !entry.spec.on_navigation(*url)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    auto url = Url::from_serialised(uri ? uri : "");
    if (!url || !entry.spec.on_navigation(*url)) {
      webkit_policy_decision_ignore(decision);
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
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  auto& entry = *static_cast<WindowEntry*>(data);
  const char* given = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = given ? given : "";
  auto url = Url::from_serialised(uri);
  if (!url || (url->scheme() != "http" && url->scheme() != "https")) return nullptr;
  if (entry.spec.on_navigation && !entry.spec.on_navigation(*url)) return nullptr;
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
// A main-frame load that was not judged before its request (see above) and
// fails before any response is judged now: an address the window does not
// show goes to the browser, and the page stays.
void report_refused(WebKitWebView* view, const char* failing_uri);

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* failing_uri, GError* error, gpointer data) {
  const bool unshowable =
      (error->domain == WEBKIT_POLICY_ERROR && error->code == WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI) ||
      (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL);
  if (unshowable) return TRUE;
  const bool stopped = (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) ||
                       error->domain == WEBKIT_POLICY_ERROR;
  auto& entry = *static_cast<WindowEntry*>(data);
  if (event == WEBKIT_LOAD_STARTED && !stopped && entry.spec.on_navigation) {
    auto url = Url::from_serialised(failing_uri ? failing_uri : "");
    if (url && !entry.spec.on_navigation(*url)) {
      // Refused after all: the window's own failure handling hears of it as
      // such, so the engine's "finished" that follows is not a page loaded.
      report_refused(view, failing_uri);
      return TRUE;
    }
  }
  return FALSE;
}

// What the recovery handlers need to reach their window from the view's
// signals. The window is looked up by label each time, so a signal that comes
// while the window is being torn down finds nothing and does nothing.
struct RecoveryContext {
  std::weak_ptr<AppCore> core;
  std::string label;
  bool tls_failed = false;  // set by load-failed-with-tls-errors for the load-failed that follows
};

// The page the view shows: its current history item, which a load still on
// its way has not replaced. (The view's URI may name either.)
std::string shown_uri(WebKitWebView* view) {
  WebKitBackForwardListItem* item =
      webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
  const char* uri = item ? webkit_back_forward_list_item_get_uri(item) : nullptr;
  return uri ? uri : "";
}

LoadFailure::Kind failure_kind(const GError* error) {
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    return LoadFailure::Kind::Cancelled;
  }
  // A refused navigation, a response turned into a download or one the engine
  // cannot show: the load was stopped on purpose, nothing broke.
  if (error->domain == WEBKIT_POLICY_ERROR) return LoadFailure::Kind::Refused;
  if (error->domain == G_TLS_ERROR) return LoadFailure::Kind::Tls;
  return LoadFailure::Kind::Network;
}

gboolean on_tls_failed(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer data) {
  // Not handled here: the load-failed that the engine emits next tells the
  // client, which then knows this failure was the certificate's.
  static_cast<RecoveryContext*>(data)->tls_failed = true;
  return FALSE;
}

// Connected after on_load_failed, so the unshowable schemes it keeps quiet
// never get here.
gboolean on_main_frame_failed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto& ctx = *static_cast<RecoveryContext*>(data);
  const bool tls = std::exchange(ctx.tls_failed, false);
  auto core = ctx.core.lock();
  auto* entry = core ? find_window(*core, ctx.label) : nullptr;
  if (!entry || !entry->spec.on_load_failed) return FALSE;
  LoadFailure failure;
  failure.kind = tls ? LoadFailure::Kind::Tls : failure_kind(error);
  failure.uri = uri ? uri : "";
  failure.shown_uri = shown_uri(view);
  return entry->spec.on_load_failed(Window(core, ctx.label), failure);
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& ctx = *static_cast<RecoveryContext*>(data);
  ctx.tls_failed = false;
  auto core = ctx.core.lock();
  auto* entry = core ? find_window(*core, ctx.label) : nullptr;
  if (!entry || !entry->spec.on_web_process_gone) return;
  const WebProcessExit why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? WebProcessExit::Crashed
                             : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? WebProcessExit::ExceededMemory
                                                                                  : WebProcessExit::Terminated;
  entry->spec.on_web_process_gone(Window(core, ctx.label), why, shown_uri(view));
}

void report_refused(WebKitWebView* view, const char* failing_uri) {
  auto* ctx = static_cast<RecoveryContext*>(g_object_get_data(G_OBJECT(view), "shell-recovery"));
  auto core = ctx ? ctx->core.lock() : nullptr;
  auto* entry = core ? find_window(*core, ctx->label) : nullptr;
  if (!entry || !entry->spec.on_load_failed) return;
  LoadFailure failure;
  failure.kind = LoadFailure::Kind::Refused;
  failure.uri = failing_uri ? failing_uri : "";
  failure.shown_uri = shown_uri(view);
  entry->spec.on_load_failed(Window(core, ctx->label), failure);
}

void connect_recovery(const std::shared_ptr<AppCore>& core, const std::string& label, WebKitWebView* view) {
  auto* ctx = new RecoveryContext{core, label};
  g_object_set_data_full(G_OBJECT(view), "shell-recovery", ctx,
                         [](gpointer p) { delete static_cast<RecoveryContext*>(p); });
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), ctx);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_main_frame_failed), ctx);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), ctx);
}

}  // namespace

namespace {

void trust_test_certificate(AppCore& core, auto allow) {
  if (core.config.trusted_certificate_pem.empty()) return;
  GError* error = nullptr;
  GTlsCertificate* cert = g_tls_certificate_new_from_pem(core.config.trusted_certificate_pem.c_str(), -1, &error);
  if (!cert) fatal(std::string("the trusted certificate must parse: ") + error->message);
  allow(cert, core.config.trusted_certificate_host.c_str());
  g_object_unref(cert);
}

}  // namespace

WebKitWebContext* web_context(AppCore& core) {
  auto& state = *core.backend;
  if (state.context) return state.context.get();
#if SHELL_WEBKIT_6
  // The stores live in the network session; the context keeps the scheme.
  state.context.reset(webkit_web_context_new());
#else
  GObjectPtr<WebKitWebsiteDataManager> data(new_site_data_manager(core.config.identifier));
  state.context.reset(webkit_web_context_new_with_website_data_manager(data.get()));
#endif
  WebKitWebContext* context = state.context.get();

  webkit_web_context_register_uri_scheme(context, LOCAL_SCHEME, serve_local, &core, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, LOCAL_SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, LOCAL_SCHEME);
  enable_spell_checking(context);
#if !SHELL_WEBKIT_6
  connect_downloads(core, context);
  trust_test_certificate(core, [context](GTlsCertificate* cert, const char* host) {
    webkit_web_context_allow_tls_certificate_for_host(context, cert, host);
  });
#endif
  return context;
}

#if SHELL_WEBKIT_6
WebKitNetworkSession* network_session(AppCore& core) {
  auto& state = *core.backend;
  if (state.session) return state.session.get();
  state.session.reset(new_network_session(core.config.identifier));
  WebKitNetworkSession* session = state.session.get();
  connect_downloads(core, session);
  trust_test_certificate(core, [session](GTlsCertificate* cert, const char* host) {
    webkit_network_session_allow_tls_certificate_for_host(session, cert, host);
  });
  return session;
}
#endif

WindowEntry* find_window(AppCore& core, const std::string& label) {
  auto& windows = core.backend->windows;
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second.get();
}

WebKitWebView* make_web_view(const std::shared_ptr<AppCore>& core_, WindowEntry& entry) {
  auto& core = *core_;
  const WindowSpec& s = entry.spec;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  install_page_bridge(core, s.label, content);
  for (const auto& script : s.init_scripts) {
    WebKitUserScript* user_script = webkit_user_script_new(
        script.source.c_str(),
        script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }
#if SHELL_WEBKIT_6
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context(core), "network-session",
                                            network_session(core), "user-content-manager", content, nullptr));
#else
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context(core), "user-content-manager", content, nullptr));
#endif
  g_object_unref(content);
  entry.view = view;
  apply_render_policy(view);

  WindowEntry* raw = &entry;
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), raw);
  g_signal_connect(view, "create", G_CALLBACK(on_create), raw);
  connect_recovery(core_, s.label, view);
  if (s.on_page_load) {
    struct LoadContext {
      std::shared_ptr<AppCore> core;
      WindowEntry* entry;
    };
    g_signal_connect_data(
        view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
          if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
          auto& ctx = *static_cast<LoadContext*>(data);
          const char* uri = webkit_web_view_get_uri(v);
          auto url = Url::from_serialised(uri ? uri : "");
          if (!url) return;
          ctx.entry->spec.on_page_load(Window(ctx.core, ctx.entry->spec.label),
                                       event == WEBKIT_LOAD_STARTED ? PageLoad::Started : PageLoad::Finished, *url);
        }),
        new LoadContext{core_, raw}, [](gpointer data, GClosure*) { delete static_cast<LoadContext*>(data); },
        GConnectFlags(0));
  }
  install_page_menu(entry);
  limit_page_prints(view);
  return view;
}

void on_window(const std::shared_ptr<AppCore>& core, const std::string& label, void (*fn)(WindowEntry&)) {
  const AppHandle app(core);
  app.run_on_main([core, label, fn] {
    if (auto* entry = find_window(*core, label)) fn(*entry);
  });
}

void Window::load(std::string url) const {
  const AppHandle app(core_);
  app.run_on_main([core = core_, label = label_, url = std::move(url)] {
    if (auto* entry = find_window(*core, label)) webkit_web_view_load_uri(entry->view, url.c_str());
  });
}

void Window::reload() const {
  on_window(core_, label_, [](WindowEntry& e) { webkit_web_view_reload(e.view); });
}

Result<void> Window::eval(std::string script) const {
  if (!core_->has_window(label_)) return make_error("no window labelled \"" + label_ + "\"");
  auto core = core_;
  auto label = label_;
  AppHandle(core_).run_on_main([core, label, script = std::move(script)] {
    if (auto* entry = find_window(*core, label)) {
      webkit_web_view_evaluate_javascript(entry->view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
    }
  });
  return {};
}

std::string Window::url() const {
  auto* entry = find_window(*core_, label_);
  const char* uri = entry ? webkit_web_view_get_uri(entry->view) : nullptr;
  return uri ? uri : "";
}

}  // namespace shell

// The WebKit half of a window: the application scheme, load failures and
// web-process loss, the engine's context, and the web view itself with its
// user content (its navigation hook is navigation.cpp's).
#include "shell/webkitgtk/web_view.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "shell/fatal.h"
#include "shell/page_store.h"
#include "shell/webkitgtk/first_paint_layer.h"
#include "shell/webkitgtk/navigation.h"
#include "shell/webkitgtk/page_bridge.h"
#include "shell/webkitgtk/render_policy.h"
#include "shell/webkitgtk/site_data.h"
#include "shell/webkitgtk/web_process_sandbox.h"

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

}  // namespace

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

namespace {

// The client's own scripts run in a world of their own, apart from the
// page's and from the bridge's relay.
constexpr const char* OWN_WORLD = "shell-own";
constexpr const char* OWN_HANDLER = "own";
// Only the client's scripts post here, and they post a word or two.
constexpr gsize MAX_OWN_MESSAGE = 4096;

struct OwnMessageContext {
  std::weak_ptr<AppCore> core;
  std::string label;
};

gboolean on_own_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto& ctx = *static_cast<OwnMessageContext*>(data);
  std::string text;
  const bool is_text = jsc_value_is_string(value);
  if (is_text) {
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* chars = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (chars && size <= MAX_OWN_MESSAGE) text.assign(chars, size);
    g_bytes_unref(bytes);
  }
  // Answered at once, so the script's promise settles and nothing waits on it.
  JSCValue* answer = jsc_value_new_undefined(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  auto core = ctx.core.lock();
  auto* entry = core ? find_window(*core, ctx.label) : nullptr;
  if (is_text && !text.empty() && entry && entry->spec.on_own_message) {
    entry->spec.on_own_message(Window(core, ctx.label), text);
  }
  return TRUE;
}

void connect_own_messages(const std::shared_ptr<AppCore>& core, const std::string& label,
                          WebKitUserContentManager* content) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, OWN_HANDLER, OWN_WORLD);
  g_signal_connect_data(
      content, (std::string("script-message-with-reply-received::") + OWN_HANDLER).c_str(), G_CALLBACK(on_own_message),
      new OwnMessageContext{core, label}, [](gpointer p, GClosure*) { delete static_cast<OwnMessageContext*>(p); },
      GConnectFlags(0));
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
  g_autoptr(WebKitMemoryPressureSettings) memory = limit_web_processes();
  state.context.reset(
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory, nullptr)));
#else
  GObjectPtr<WebKitWebsiteDataManager> data(new_site_data_manager(core.config.identifier));
  g_autoptr(WebKitMemoryPressureSettings) memory = limit_web_processes();
  state.context.reset(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(),
                                                      "memory-pressure-settings", memory, nullptr)));
#endif
  WebKitWebContext* context = state.context.get();
  sandbox_web_processes(context);

  webkit_web_context_register_uri_scheme(context, LOCAL_SCHEME, serve_local, &core, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, LOCAL_SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, LOCAL_SCHEME);
  enable_spell_checking(context);
  allow_site_notifications(core, context);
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

namespace {

// The view's own background is what it shows wherever no page has painted:
// its blank frames (one whenever it takes a new size before the page has a
// frame) and a page without a background of its own, like the fallback page.
// While the window is on its first pages (those of the first page's scheme:
// the client's own), that is the first paint's background in the desktop's
// appearance: in a dark one the engine's white would show between the
// window's own paint and the splash, and make the first paint's layer take
// the blank frame for the page. Once a page of another scheme has loaded,
// the view is white again, as pages without a background of their own
// expect.
struct FirstBackground {
  FirstPaint paint;
  std::string scheme;  // of the first page, with its ":"
  bool done = false;
#if SHELL_WEBKIT_6
  GObjectPtr<GtkCssProvider> css;
#endif
};

void apply_first_background(WebKitWebView* view, const FirstBackground& first) {
  GdkRGBA colour{1, 1, 1, 1};
  if (!first.done) {
    const auto bg = in_appearance(first.paint, appearance_is_dark(GTK_WIDGET(view))).background;
    colour = {float(bg.red / 255.0), float(bg.green / 255.0), float(bg.blue / 255.0), 1};
  }
  webkit_web_view_set_background_color(view, &colour);
#if SHELL_WEBKIT_6
  // Between a page's commit and its first frame the engine on GTK 4 has
  // nothing to show, and GTK shows the view's own background: the same one.
  if (!first.css) {
    auto& state = const_cast<FirstBackground&>(first);
    state.css.reset(gtk_css_provider_new());
    gtk_widget_add_css_class(GTK_WIDGET(view), "shell-first-background");
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(view)), GTK_STYLE_PROVIDER(state.css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  char css[96];
  std::snprintf(css, sizeof css, ".shell-first-background { background-color: rgb(%d, %d, %d); }",
                int(std::lround(colour.red * 255)), int(std::lround(colour.green * 255)),
                int(std::lround(colour.blue * 255)));
  gtk_css_provider_load_from_data(first.css.get(), css, -1);
#endif
}

void keep_first_background(WebKitWebView* view, const WindowSpec& spec) {
  if (!spec.first_paint) return;
  const auto colon = spec.url.find(':');
  if (colon == std::string::npos) return;
  auto* first = new FirstBackground{*spec.first_paint, spec.url.substr(0, colon + 1)};
  g_object_set_data_full(G_OBJECT(view), "shell-first-background", first,
                         [](gpointer p) { delete static_cast<FirstBackground*>(p); });
  apply_first_background(view, *first);
  g_signal_connect(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer p) {
        auto& state = *static_cast<FirstBackground*>(p);
        const char* uri = webkit_web_view_get_uri(v);
        if (event != WEBKIT_LOAD_FINISHED || state.done || !uri || g_str_has_prefix(uri, state.scheme.c_str())) {
          return;
        }
        state.done = true;
        apply_first_background(v, state);
      }),
      first);
  // The desktop may change its appearance meanwhile; the page follows it.
  const auto follow = G_CALLBACK(+[](GObject*, GParamSpec*, gpointer v) {
    auto* state = static_cast<FirstBackground*>(g_object_get_data(G_OBJECT(v), "shell-first-background"));
    if (state && !state->done) apply_first_background(WEBKIT_WEB_VIEW(v), *state);
  });
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(view));
  g_signal_connect_object(settings, "notify::gtk-application-prefer-dark-theme", follow, view, GConnectFlags(0));
  g_signal_connect_object(settings, "notify::gtk-theme-name", follow, view, GConnectFlags(0));
}

}  // namespace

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
  if (s.on_own_message) connect_own_messages(core_, s.label, content);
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
  keep_first_background(view, s);

  WindowEntry* raw = &entry;
  // First, so that the loads it refuses never reach the recovery's handlers.
  guard_navigation(core, entry, view);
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
  connect_notifications(core, entry);
  guard_fullscreen(entry);
  limit_page_prints(view);
  return view;
}

// The engine connects to the server of a page it is asked to load before the
// view's web process is up, so the page's first request is spared the
// handshakes. A load replaced at once by the view's first page never starts,
// so no request of it reaches the server; the connection stays in the
// engine's pool for the first page's requests. Looking the name up first
// starts the network process now rather than at the load.
void connect_early(WebKitWebView* view, const std::string& address) {
  const auto url = Url::from_serialised(address);
  if (!url || url->scheme() != "https" || !url->host() || webkit_web_view_get_uri(view)) return;
#if SHELL_WEBKIT_6
  webkit_network_session_prefetch_dns(webkit_web_view_get_network_session(view), url->host()->c_str());
#else
  webkit_web_context_prefetch_dns(webkit_web_view_get_context(view), url->host()->c_str());
#endif
  webkit_web_view_load_uri(view, address.c_str());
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

Result<void> Window::eval_own(std::string script) const {
  if (!core_->has_window(label_)) return make_error("no window labelled \"" + label_ + "\"");
  AppHandle(core_).run_on_main([core = core_, label = label_, script = std::move(script)] {
    if (auto* entry = find_window(*core, label)) {
      webkit_web_view_evaluate_javascript(entry->view, script.c_str(), gssize(script.size()), OWN_WORLD, nullptr,
                                          nullptr, nullptr, nullptr);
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

/*
 * Builds an application's web-view windows on GTK 3 and carries out the operations of their
 * handles. The first window creates one web context, kept in the backend state and shared by later
 * windows, which serves local pages from the configuration. Each window has an entry in the
 * backend's map under its label; signal handlers read that entry, and the destroy handler erases
 * it and ends the loop after the last window. Handles hold just the core and a label, so each
 * operation looks the entry up again and copes with a window that has closed.
 */
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include "shell/fatal.h"
#include "shell/gtk/backend.h"
#include "shell/gtk/page_bridge.h"
#include "shell/gtk/render_policy.h"
#include "shell/page_store.h"

namespace shell {
namespace {

// Each request must be finished once, with an error or a response, or the page would wait for it.
// `data` is the bare core pointer given at registration, so the core has to outlive the requests.
void serve_local(WebKitURISchemeRequest* request, gpointer data) {
  auto& core = *static_cast<AppCore*>(data);
  // Only the application origin (host "localhost") has pages.
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const auto url = Url::from_serialised(uri ? uri : "");
  // An address that does not parse counts as foreign and ends as not found, without asking the
  // page store.
  const bool ours = url && url->host() == std::string(LOCAL_HOST);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto page = ours ? core.config.pages.serve(path ? path : "") : std::nullopt;
  if (!page) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The body moves to the heap so that the bytes can wrap it without another copy. The callback
  // deletes the string once the last reference to the bytes goes, which may be after this function
  // returns.
  auto* body = new std::string(std::move(page->body));
  const auto length = gint64(body->size());
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  // The stream holds its own reference, so the body lives until the stream is done with it.
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_content_type(response.get(),
                                              (std::string(page->mime_type) + "; charset=utf-8").c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Window managers may refuse to raise a window whose timestamp looks old, so under X11 the current
// time is fetched from the server. An unrealised window has no GdkWindow and gets
// GDK_CURRENT_TIME, as do other display systems.
std::uint32_t server_time(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk && GDK_IS_X11_WINDOW(gdk)) return gdk_x11_get_server_time(gdk);
  return GDK_CURRENT_TIME;
}

// Returning FALSE leaves the decision to WebKit's default; TRUE says it has been made here.
// New-window requests go through the same callback as ordinary navigations, while response
// decisions pass untouched.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto& entry = *static_cast<WindowEntry*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  if (!entry.spec.on_navigation) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  auto url = Url::from_serialised(uri ? uri : "");
  // An address that does not parse is refused without asking the callback, which needs a Url.
  if (!url || !entry.spec.on_navigation(*url)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// A scheme the engine cannot show (mailto:, tel:, ...) fails its load before
// anything is committed. GTK's default answer replaces the page with an error
// page; keep the page the user was on instead, as other WebKit ports do.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer) {
  // TRUE stops the default handler; other failures, such as a refused connection, return FALSE and
  // still get the error page.
  const bool unshowable =
      (error->domain == WEBKIT_POLICY_ERROR && error->code == WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI) ||
      (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL);
  return unshowable;
}

}  // namespace

// Created on the first call and returned as it is afterwards, so configuration changed later has
// no effect on it. The caller borrows the pointer; the backend state owns it.
WebKitWebContext* web_context(AppCore& core) {
  auto& state = *core.backend;
  if (state.context) return state.context.get();
  // Per-application directories, so the site's storage lasts from run to run.
  const std::string& id = core.config.identifier;
  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", (std::string(g_get_user_data_dir()) + "/" + id).c_str(),
      "base-cache-directory", (std::string(g_get_user_cache_dir()) + "/" + id).c_str(), nullptr));
  state.context.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  WebKitWebContext* context = state.context.get();

  // Registered before any view exists, so a window's first load can already be a local page.
  webkit_web_context_register_uri_scheme(context, LOCAL_SCHEME, serve_local, &core, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Counting as secure keeps local pages from being treated as insecure content; the CORS
  // registration lets pages of other origins request the scheme under CORS rules.
  webkit_security_manager_register_uri_scheme_as_secure(security, LOCAL_SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, LOCAL_SCHEME);

  // An empty PEM adds no exception. Otherwise the certificate is accepted for the configured host
  // alone, and other hosts keep the normal checks.
  if (!core.config.trusted_certificate_pem.empty()) {
    GError* error = nullptr;
    GTlsCertificate* cert =
        g_tls_certificate_new_from_pem(core.config.trusted_certificate_pem.c_str(), -1, &error);
    if (!cert) fatal(std::string("the trusted certificate must parse: ") + error->message);
    webkit_web_context_allow_tls_certificate_for_host(context, cert,
                                                      core.config.trusted_certificate_host.c_str());
    g_object_unref(cert);
  }
  return context;
}

// The result is borrowed and dies when the window's destroy handler erases the entry, so look it
// up again instead of keeping it across main-loop turns. An unknown label gives null.
WindowEntry* find_window(AppCore& core, const std::string& label) {
  auto& windows = core.backend->windows;
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second.get();
}

Result<Window> AppHandle::create_window(WindowSpec spec) const {
  if (!on_main_thread()) fatal("windows are created on the main thread");
  auto& core = *core_;
  if (find_window(core, spec.label)) return make_error("a window labelled \"" + spec.label + "\" exists");

  auto entry = std::make_unique<WindowEntry>();
  // The entry owns the spec from here on. It stays at the same heap address when its unique_ptr
  // later moves into the map, so `s` and the pointers given to signal handlers remain valid.
  entry->spec = std::move(spec);
  const WindowSpec& s = entry->spec;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  entry->window = GTK_WINDOW(window);
  gtk_window_set_title(entry->window, s.title.c_str());
  gtk_window_set_resizable(entry->window, s.resizable);
  // Has to come before the window is shown, because it also connects the map-event handler that
  // corrects the size for the frame.
  place_window(entry->window, s);

  // Filled before the view is created, so the scripts are in place for the very first document.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  install_page_bridge(core, s.label, entry->window, content);
  for (const auto& script : s.init_scripts) {
    WebKitUserScript* user_script = webkit_user_script_new(
        script.source.c_str(),
        script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                               : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }
  // Both properties can be set only at construction, hence g_object_new. The view takes its own
  // reference to the content manager.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context(core),
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);
  entry->view = WEBKIT_WEB_VIEW(view);
  apply_render_policy(entry->view);

  WindowEntry* raw = entry.get();
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), raw);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  if (s.on_page_load) {
    // The callback is handed a Window, which needs a shared core. The closure's destroy function
    // frees this context when the handler is disconnected.
    struct LoadContext {
      std::shared_ptr<AppCore> core;
      WindowEntry* entry;
    };
    g_signal_connect_data(
        view, "load-changed",
        G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
          // Redirects and commits are not reported. A failed load also ends with FINISHED, so
          // PageLoad::Finished does not mean success.
          if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
          auto& ctx = *static_cast<LoadContext*>(data);
          const char* uri = webkit_web_view_get_uri(v);
          auto url = Url::from_serialised(uri ? uri : "");
          if (!url) return;
          ctx.entry->spec.on_page_load(Window(ctx.core, ctx.entry->spec.label),
                                       event == WEBKIT_LOAD_STARTED ? PageLoad::Started : PageLoad::Finished,
                                       *url);
        }),
        new LoadContext{core_, raw},
        [](gpointer data, GClosure*) { delete static_cast<LoadContext*>(data); }, GConnectFlags(0));
  }
  // Follows the state the window manager reports, so fullscreen changes made outside the
  // application are recorded too.
  g_signal_connect(window, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
                     static_cast<WindowEntry*>(data)->fullscreen =
                         event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
                     return FALSE;
                   }),
                   raw);

  // The weak reference lets a window be destroyed after the core has gone. The label is a copy
  // because the handler erases the entry that holds the original.
  struct DestroyContext {
    std::weak_ptr<AppCore> core;
    std::string label;
  };
  g_signal_connect_data(
      window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto& ctx = *static_cast<DestroyContext*>(data);
        auto core = ctx.core.lock();
        if (!core) return;
        // The window is removed before the count is tested. With two windows open, closing the
        // first leaves one and the loop runs on; closing the second dispatches ExitRequested and
        // quits with code 0.
        core->remove_window(ctx.label);
        core->backend->windows.erase(ctx.label);
        if (core->no_windows() && core->backend->running) {
          core->dispatch(RunEvent{RunEvent::Kind::ExitRequested});
          backend::quit_loop(*core, 0);
        }
      }),
      new DestroyContext{core_, s.label},
      [](gpointer data, GClosure*) { delete static_cast<DestroyContext*>(data); }, GConnectFlags(0));

  gtk_container_add(GTK_CONTAINER(window), view);
  install_app_menu(core, *raw);
  const std::string label = s.label;
  const std::string url = s.url;
  // Registered before the load starts, so lookups by label made on the page's behalf find the
  // window.
  core.backend->windows.emplace(label, std::move(entry));
  core.add_window(label);
  // Loading first starts the web process while the window is still mapping.
  webkit_web_view_load_uri(raw->view, url.c_str());
  gtk_widget_show_all(window);
  return Window(core_, label);
}

namespace {

// Captures the label, not the entry: if the window closes before the task runs, the lookup gives
// null and nothing happens. `fn` is a plain function pointer, so the lambdas passed in cannot
// capture anything.
void on_window(const std::shared_ptr<AppCore>& core, const std::string& label,
               void (*fn)(WindowEntry&)) {
  const AppHandle app(core);
  app.run_on_main([core, label, fn] {
    if (auto* entry = find_window(*core, label)) fn(*entry);
  });
}

}  // namespace

void Window::show() const {
  on_window(core_, label_, [](WindowEntry& e) {
    // Showing realises the window, which gives server_time a GdkWindow to ask.
    gtk_widget_show(GTK_WIDGET(e.window));
    gtk_window_present_with_time(e.window, server_time(e.window));
  });
}

void Window::unminimise() const {
  on_window(core_, label_, [](WindowEntry& e) { gtk_window_deiconify(e.window); });
}

void Window::focus() const {
  on_window(core_, label_, [](WindowEntry& e) {
    // Presenting a hidden window would show it, so focus leaves hidden windows alone.
    if (!gtk_widget_get_visible(GTK_WIDGET(e.window))) return;
    gtk_window_present_with_time(e.window, server_time(e.window));
    gtk_widget_grab_focus(GTK_WIDGET(e.view));
  });
}

// Success means the script was handed to the main thread, not that it ran. Its result and any
// exception are dropped, and a window closed in the meantime skips it silently.
Result<void> Window::eval(std::string script) const {
  if (!core_->has_window(label_)) return make_error("no window labelled \"" + label_ + "\"");
  auto core = core_;
  auto label = label_;
  AppHandle(core_).run_on_main([core, label, script = std::move(script)] {
    if (auto* entry = find_window(*core, label)) {
      webkit_web_view_evaluate_javascript(entry->view, script.c_str(), gssize(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    }
  });
  return {};
}

// Unlike the operations above, the getters read GTK state directly on the calling thread, so they
// belong on the main thread. A closed window gives an empty string.
std::string Window::title() const {
  auto* entry = find_window(*core_, label_);
  const char* title = entry ? gtk_window_get_title(entry->window) : nullptr;
  return title ? title : "";
}

// Measures the web view, not the window, in GTK's logical pixels: at scale factor 2, a view 1600
// device pixels wide reports 800.
Size Window::inner_size() const {
  auto* entry = find_window(*core_, label_);
  if (!entry) return {};
  return {gtk_widget_get_allocated_width(GTK_WIDGET(entry->view)),
          gtk_widget_get_allocated_height(GTK_WIDGET(entry->view))};
}

std::string Window::url() const {
  auto* entry = find_window(*core_, label_);
  // WebKit gives null until something has been loaded, which reads as empty, just like a closed
  // window.
  const char* uri = entry ? webkit_web_view_get_uri(entry->view) : nullptr;
  return uri ? uri : "";
}

}  // namespace shell

// The page bridge on WebKitGTK (4.1 and 6.0 alike): the transport between pages and the host
// (shell/bridge_host.h).
//
// Design. The access rule is only as good as the caller's identity, and
// WebKit's script-message signal does not say which page or frame sent a
// message. So pages never talk to the host directly:
//
//   page (main world) --DOM event, a JSON string--> relay (own script world)
//   relay --script message with reply--> this file --> host
//
// The message handler is registered in the bridge's own script world, and
// the only script that runs in that world is the relay, injected into the
// top frame alone. The page's world has no handle on it
// (`window.webkit.messageHandlers` there does not list it), frames inside
// the page have no relay at all, and a cross-origin frame cannot reach the
// top document to dispatch events on it. The relay adds to each call the
// location it reads through its own world's `location`, which the page
// cannot patch, and a random token naming its document.
//
// The host then judges the call by two accounts that must agree: that
// location, and the URI the web view reports at the moment the call is
// decided. A call made by a page that has since been navigated away to
// another origin is refused; one from the same origin is judged by the page
// that made it. Calls from a document whose successor has already committed
// are refused outright, so a late call cannot create things that would
// belong to nobody.
//
// Resources a page makes (images, menus, tray icons) and its event
// listeners belong to its document and are released when the window commits
// another document, loses its web process or closes.
#include <jsc/jsc.h>

#include "shell/fatal.h"
#include "shell/webkitgtk/page_bridge.h"
#include "shell/webkitgtk/web_view.h"

namespace shell {

namespace embedded {
extern const std::string_view PAGE_API_CORE;
extern const std::string_view PAGE_API_LAUNCHER;
extern const std::string_view PAGE_API_RELAY;
}  // namespace embedded

namespace bridge {
namespace {

constexpr const char* WORLD = "shell-bridge";
constexpr const char* HANDLER = "bridge";
// The relay's envelope around a call: the call's own limit and room for the
// relay's few members. A bigger one is answered from a look at its head.
constexpr std::size_t MAX_ENVELOPE = MAX_MESSAGE_BYTES + std::size_t{64} * 1024;

struct Scripts {
  WebKitUserScript* relay = nullptr;
  WebKitUserScript* launcher = nullptr;
  ~Scripts() {
    if (relay) webkit_user_script_unref(relay);
    if (launcher) webkit_user_script_unref(launcher);
  }
};

// The page bridge of one application on WebKit: the transport, and the host
// it serves. Kept on the web context, and made the first time it is needed.
class WebKitBridge final : public PageTransport {
 public:
  explicit WebKitBridge(AppCore& core) : core(core), host(core, *this) {}

  void deliver(const Document& doc, std::string_view json) override;
  void watch(const std::string& window, std::function<void()> on_gone) override;

  AppCore& core;
  Scripts scripts;
  // Last, so that it goes first, while the transport it uses is whole.
  Host host;
};

constexpr const char* BRIDGE_KEY = "shell-page-bridge";
// Set on a web view whose documents the host is told the end of.
constexpr const char* WATCHED_KEY = "shell-page-bridge-watched";

WebKitBridge* find_bridge(AppCore& core) {
  return static_cast<WebKitBridge*>(g_object_get_data(G_OBJECT(web_context(core)), BRIDGE_KEY));
}

Handlers make_handlers(Host& host) {
  Handlers handlers = portable_handlers(host);
  add_image_operations(host, handlers);
  add_window_operations(host, handlers);
  return handlers;
}

WebKitBridge& bridge_of(AppCore& core) {
  if (auto* data = find_bridge(core)) return *data;
  auto* data = new WebKitBridge(core);
  auto bridge = Bridge::create(core.config.access, make_handlers(data->host));
  if (!bridge) fatal("the page bridge cannot start: " + bridge.error().message);
  data->host.bridge = std::move(bridge).value();
  data->scripts.relay =
      webkit_user_script_new_for_world(embedded::PAGE_API_RELAY.data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, WORLD, nullptr, nullptr);
  data->scripts.launcher =
      webkit_user_script_new(embedded::PAGE_API_LAUNCHER.data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  g_object_set_data_full(G_OBJECT(web_context(core)), BRIDGE_KEY, data,
                         [](gpointer p) { delete static_cast<WebKitBridge*>(p); });
  return *data;
}

struct HandlerData {
  std::weak_ptr<AppCore> core;
  std::string label;
  WebKitUserContentManager* content;
};

// A reply the host still owes a page. WebKit takes an answer only as a value
// of the JavaScript context the message arrived in (the UI process's shared
// one): a value of any other context is serialised by another virtual
// machine, whose strings then live in that machine's atom table while
// WebKit's machine frees them, and the process's string tables go bad. So
// the answer is made in the message's own context, which is held, with the
// reply, until the answer is sent. Both belong to the main thread, and the
// last reference to them is dropped there whichever thread lets go of it.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    // An answer never sent still settles the page's promise.
    if (!sent_) send(error_answer(nullptr, "the call was dropped without an answer"));
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }

  void send(const std::string& json) {
    if (sent_) return;
    sent_ = true;
    GBytes* bytes = g_bytes_new(json.data(), json.size());
    JSCValue* value = jsc_value_new_string_from_bytes(context_, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool sent_ = false;
};

std::shared_ptr<PendingReply> pending_reply(const AppHandle& app, WebKitScriptMessageReply* reply, JSCValue* value) {
  return std::shared_ptr<PendingReply>(new PendingReply(reply, jsc_value_get_context(value)), [app](PendingReply* p) {
    if (AppHandle::on_main_thread()) {
      delete p;
    } else {
      // Dropped with the queue when the loop has ended: the process is going.
      app.run_on_main([p] { delete p; });
    }
  });
}

std::string string_member(const Json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

gboolean on_message(WebKitUserContentManager* content, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto& handler = *static_cast<HandlerData*>(data);
  auto core = handler.core.lock();
  if (!core) {
    // The application is going: answer in place, holding nothing.
    PendingReply(reply, jsc_value_get_context(value)).send(error_answer(nullptr, "the bridge is not available"));
    return TRUE;
  }
  const AppHandle app(core);
  auto pending = pending_reply(app, reply, value);
  if (!jsc_value_is_string(value)) {
    pending->send(error_answer(nullptr, "the bridge is not available"));
    return TRUE;
  }

  // The relay's envelope: {"id", "doc", "url", "call"}, the id as the relay
  // read it from the call, for answers made before the call is read.
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  const std::string_view envelope_text(text ? text : "", text ? size : 0);
  if (size > MAX_ENVELOPE) {
    pending->send(error_answer(sniff_id(envelope_text.substr(0, 4096)), "the call is too large"));
    g_bytes_unref(bytes);
    return TRUE;
  }
  auto read = read_message(envelope_text);
  g_bytes_unref(bytes);
  Json envelope = read ? std::move(*read) : Json();
  Json id;
  if (envelope.is_object()) {
    if (auto it = envelope.find("id"); it != envelope.end()) id = std::move(*it);
  }
  if (!usable_id(id)) id = nullptr;

  Caller caller;
  caller.window = handler.label;
  if (envelope.is_object()) {
    caller.page_url = string_member(envelope, "url");
    caller.document = string_member(envelope, "doc");
  }
  WindowEntry* entry = find_window(*core, handler.label);
  if (!entry || !entry->view || webkit_web_view_get_user_content_manager(entry->view) != content) {
    pending->send(error_answer(id, "the calling window has gone"));
    return TRUE;
  }
  const char* uri = webkit_web_view_get_uri(entry->view);
  caller.view_url = uri ? uri : "";

  std::string call;
  if (envelope.is_object()) {
    if (auto it = envelope.find("call"); it != envelope.end() && it->is_string())
      call = std::move(it->get_ref<std::string&>());
  }
  envelope = nullptr;
  // The answer may come later (an image decoded on a worker); it is sent on
  // the main thread.
  bridge_of(*core).host.receive(std::move(caller), id, call, [pending, app](std::string json) {
    app.run_on_main([pending, json = std::move(json)] { pending->send(json); });
  });
  return TRUE;
}

struct WatchData {
  std::weak_ptr<AppCore> core;
  std::function<void()> documents_gone;
};

// Told to the host only while the application and its bridge are there.
void report_documents_gone(gpointer data) {
  auto& watch = *static_cast<WatchData*>(data);
  if (auto core = watch.core.lock()) {
    if (find_bridge(*core)) watch.documents_gone();
  }
}

void WebKitBridge::watch(const std::string& window, std::function<void()> on_gone) {
  WindowEntry* entry = find_window(core, window);
  if (!entry || !entry->view || g_object_get_data(G_OBJECT(entry->view), WATCHED_KEY)) return;
  g_object_set_data(G_OBJECT(entry->view), WATCHED_KEY, GINT_TO_POINTER(1));
  auto make = [&] { return new WatchData{core.shared_from_this(), on_gone}; };
  auto free_watch = [](gpointer p, GClosure*) { delete static_cast<WatchData*>(p); };
  g_signal_connect_data(entry->view, "load-changed",
                        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                          if (event == WEBKIT_LOAD_COMMITTED) report_documents_gone(data);
                        }),
                        make(), free_watch, GConnectFlags(0));
  g_signal_connect_data(entry->view, "web-process-terminated",
                        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                          report_documents_gone(data);
                        }),
                        make(), free_watch, GConnectFlags(0));
  g_signal_connect_data(entry->view, "destroy",
                        G_CALLBACK(+[](GtkWidget*, gpointer data) { report_documents_gone(data); }), make(), free_watch,
                        GConnectFlags(0));
}

void WebKitBridge::deliver(const Document& doc, std::string_view json) {
  WindowEntry* entry = find_window(core, doc.window);
  if (!entry || !entry->view) return;
  const auto literal = [](std::string_view text) {
    return Json(std::string(text)).dump(-1, ' ', true, Json::error_handler_t::replace);
  };
  // A JSON string in ASCII is a valid JavaScript literal as it stands.
  const std::string script = "__shellDeliver(" + literal(doc.token) + "," + literal(json) + ")";
  webkit_web_view_evaluate_javascript(entry->view, script.c_str(), gssize(script.size()), WORLD, nullptr, nullptr,
                                      nullptr, nullptr);
}

}  // namespace

// --- Host -------------------------------------------------------------------------

Host& Host::of(AppCore& core) { return bridge_of(core).host; }

WindowEntry* target_window(Host& host, Call& call, std::string_view arg) {
  const std::string key(arg);
  const std::string label = call.args.contains(key) ? call.args[key].get<std::string>() : call.caller.window;
  WindowEntry* entry = find_window(host.core, label);
  if (!entry) call.reply.fail("\"" + std::string(call.op.name) + "\": no window labelled \"" + label + "\"");
  return entry;
}

}  // namespace bridge

// --- Installation ------------------------------------------------------------------

void install_page_bridge(AppCore& core, const std::string& label, WebKitUserContentManager* content) {
  if (!core.config.global_page_api) return;
  auto& data = bridge::bridge_of(core);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge::HANDLER, bridge::WORLD);
  g_signal_connect_data(
      content, (std::string("script-message-with-reply-received::") + bridge::HANDLER).c_str(),
      G_CALLBACK(bridge::on_message), new bridge::HandlerData{core.shared_from_this(), label, content},
      [](gpointer p, GClosure*) { delete static_cast<bridge::HandlerData*>(p); }, GConnectFlags(0));
  webkit_user_content_manager_add_script(content, data.scripts.relay);
  // The core part is shared text; the window's label is its one argument.
  const std::string core_script = std::string(embedded::PAGE_API_CORE) + "(" + Json(label).dump(-1, ' ', true) + ");";
  WebKitUserScript* api = webkit_user_script_new(core_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, api);
  webkit_user_script_unref(api);
  webkit_user_content_manager_add_script(content, data.scripts.launcher);
}

}  // namespace shell

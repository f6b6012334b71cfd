/*
 * Takes the text of a page's call, checks it step by step and passes it to the handler of the
 * operation it names, or answers with an error. The order is fixed: size, JSON and depth, id,
 * operation, permission, arguments, handler. Until a usable id is read, errors are sent directly;
 * after that a Reply owns the answer, sends it at most once and reports a dropped call from its
 * destructor. One static table of operations feeds the lookup, the argument checks and the list
 * given out for resolving access rules.
 */
#include "shell/bridge.h"

#include <cmath>

namespace shell {
namespace {

constexpr ArgType S = ArgType::String, I = ArgType::Integer, N = ArgType::Number, B = ArgType::Boolean,
                  O = ArgType::Object, A = ArgType::Array, R = ArgType::Resource, X = ArgType::Any;
// Marks an argument that may be left out; see check_args() for how null is treated.
constexpr bool OPT = true;
// Passed on by known_operations() as Access::Known::local_only, which bars remote pages from the
// operation.
constexpr bool LOCAL_ONLY = true;

// Granted (in the group's default set) and refused operations side by side,
// group by group. A refused operation is known, so a page asking for it
// hears that it is refused rather than that it does not exist; refused ones
// have no parameters because no call of theirs gets that far.
std::vector<Operation> make_table() {
  const std::vector<Param> none;
  const std::vector<Param> window_label = {{"label", S, OPT}};
  const std::vector<Param> rid = {{"rid", R}};
  // A row holds the name, the group, whether the group's default set includes it, the parameters
  // and, where needed, LOCAL_ONLY. Names must be unique, because find_operation() returns the
  // first match. launcher.open_url is outside the default set but still has parameters, since a
  // rule can grant it by its own name.
  std::vector<Operation> t = {
      // application: 8 granted
      {"app.name", "app", true, none},
      {"app.version", "app", true, none},
      {"app.identifier", "app", true, none},
      {"app.bundle_type", "app", true, none},
      {"app.platform_version", "app", true, none},
      {"app.supports_multiple_windows", "app", true, none},
      {"app.listen", "app", true, {{"event", S}}},
      {"app.unlisten", "app", true, {{"event", S}, {"id", I}}},
      {"app.show", "app", false, none},
      {"app.hide", "app", false, none},
      {"app.set_theme", "app", false, none},
      {"app.set_dock_visibility", "app", false, none},
      {"app.remove_data_store", "app", false, none},

      // events: 4 granted
      {"event.listen", "event", true, {{"event", S}, {"target", S, OPT}}},
      {"event.unlisten", "event", true, {{"event", S}, {"id", I}}},
      {"event.emit", "event", true, {{"event", S}, {"payload", X, OPT}}},
      {"event.emit_to", "event", true, {{"target", S}, {"event", S}, {"payload", X, OPT}}},

      // images: 5 granted
      {"image.new", "image", true, {{"rgba", S}, {"width", I}, {"height", I}}},
      {"image.from_bytes", "image", true, {{"bytes", S}}},
      {"image.from_path", "image", true, {{"path", S}}, LOCAL_ONLY},
      {"image.rgba", "image", true, rid},
      {"image.size", "image", true, rid},

      // menus: 22 granted
      {"menu.new", "menu", true, {{"kind", S}, {"options", O, OPT}}},
      {"menu.append", "menu", true, {{"rid", R}, {"items", A}}},
      {"menu.prepend", "menu", true, {{"rid", R}, {"items", A}}},
      {"menu.insert", "menu", true, {{"rid", R}, {"items", A}, {"position", I}}},
      {"menu.remove", "menu", true, {{"rid", R}, {"item", R}}},
      {"menu.remove_at", "menu", true, {{"rid", R}, {"position", I}}},
      {"menu.items", "menu", true, rid},
      {"menu.get", "menu", true, {{"rid", R}, {"id", S}}},
      {"menu.popup", "menu", true, {{"rid", R}, {"window", S, OPT}, {"at", O, OPT}}},
      {"menu.create_default", "menu", true, none},
      {"menu.set_as_app_menu", "menu", true, rid},
      {"menu.set_as_window_menu", "menu", true, {{"rid", R}, {"window", S, OPT}}},
      {"menu.text", "menu", true, rid},
      {"menu.set_text", "menu", true, {{"rid", R}, {"text", S}}},
      {"menu.is_enabled", "menu", true, rid},
      {"menu.set_enabled", "menu", true, {{"rid", R}, {"enabled", B}}},
      {"menu.set_accelerator", "menu", true, {{"rid", R}, {"accelerator", S, OPT}}},
      {"menu.set_as_windows_menu_for_nsapp", "menu", true, rid},
      {"menu.set_as_help_menu_for_nsapp", "menu", true, rid},
      {"menu.is_checked", "menu", true, rid},
      {"menu.set_checked", "menu", true, {{"rid", R}, {"checked", B}}},
      {"menu.set_icon", "menu", true, {{"rid", R}, {"icon", R, OPT}}},

      // paths: 8 granted
      {"path.resolve_directory", "path", true, {{"directory", S}, {"path", S, OPT}}},
      {"path.resolve", "path", true, {{"paths", A}}},
      {"path.normalize", "path", true, {{"path", S}}},
      {"path.join", "path", true, {{"paths", A}}},
      {"path.dirname", "path", true, {{"path", S}}},
      {"path.extname", "path", true, {{"path", S}}},
      {"path.basename", "path", true, {{"path", S}, {"ext", S, OPT}}},
      {"path.is_absolute", "path", true, {{"path", S}}},

      // resources: 1 granted
      {"resources.close", "resources", true, rid},

      // tray: 12 granted
      {"tray.new", "tray", true, {{"options", O, OPT}}},
      {"tray.get_by_id", "tray", true, {{"id", S}}},
      {"tray.remove_by_id", "tray", true, {{"id", S}}},
      {"tray.set_icon", "tray", true, {{"rid", R}, {"icon", R, OPT}}},
      {"tray.set_menu", "tray", true, {{"rid", R}, {"menu", R, OPT}}},
      {"tray.set_tooltip", "tray", true, {{"rid", R}, {"tooltip", S, OPT}}},
      {"tray.set_title", "tray", true, {{"rid", R}, {"title", S, OPT}}},
      {"tray.set_visible", "tray", true, {{"rid", R}, {"visible", B}}},
      {"tray.set_temp_dir_path", "tray", true, {{"rid", R}, {"path", S, OPT}}},
      {"tray.set_icon_as_template", "tray", true, {{"rid", R}, {"as_template", B}}},
      {"tray.set_icon_with_as_template", "tray", true, {{"rid", R}, {"icon", R, OPT}, {"as_template", B}}},
      {"tray.set_show_menu_on_left_click", "tray", true, {{"rid", R}, {"on_left", B}}},

      // web views: 4 granted
      {"webview.list", "webview", true, none},
      {"webview.position", "webview", true, window_label},
      {"webview.size", "webview", true, window_label},
      {"webview.toggle_devtools", "webview", true, window_label},
      {"webview.create", "webview", false, none},
      {"webview.close", "webview", false, none},
      {"webview.show", "webview", false, none},
      {"webview.hide", "webview", false, none},
      {"webview.set_size", "webview", false, none},
      {"webview.set_position", "webview", false, none},
      {"webview.set_focus", "webview", false, none},
      {"webview.set_zoom", "webview", false, none},
      {"webview.reparent", "webview", false, none},
      {"webview.set_background_color", "webview", false, none},
      {"webview.clear_browsing_data", "webview", false, none},

      // windows: 28 granted
      {"window.list", "window", true, none},
      {"window.current", "window", true, none},
      {"window.scale_factor", "window", true, window_label},
      {"window.inner_position", "window", true, window_label},
      {"window.outer_position", "window", true, window_label},
      {"window.inner_size", "window", true, window_label},
      {"window.outer_size", "window", true, window_label},
      {"window.is_fullscreen", "window", true, window_label},
      {"window.is_minimized", "window", true, window_label},
      {"window.is_maximized", "window", true, window_label},
      {"window.is_focused", "window", true, window_label},
      {"window.is_decorated", "window", true, window_label},
      {"window.is_resizable", "window", true, window_label},
      {"window.is_maximizable", "window", true, window_label},
      {"window.is_minimizable", "window", true, window_label},
      {"window.is_closable", "window", true, window_label},
      {"window.is_visible", "window", true, window_label},
      {"window.is_enabled", "window", true, window_label},
      {"window.is_always_on_top", "window", true, window_label},
      {"window.is_visible_on_all_workspaces", "window", true, window_label},
      {"window.title", "window", true, window_label},
      {"window.theme", "window", true, window_label},
      {"window.current_monitor", "window", true, window_label},
      {"window.primary_monitor", "window", true, none},
      {"window.monitor_from_point", "window", true, {{"x", N}, {"y", N}}},
      {"window.available_monitors", "window", true, none},
      {"window.cursor_position", "window", true, none},
      {"window.toggle_maximize", "window", true, window_label},
      {"window.create", "window", false, none},
      {"window.close", "window", false, none},
      {"window.destroy", "window", false, none},
      {"window.show", "window", false, none},
      {"window.hide", "window", false, none},
      {"window.minimize", "window", false, none},
      {"window.unminimize", "window", false, none},
      {"window.maximize", "window", false, none},
      {"window.unmaximize", "window", false, none},
      {"window.set_focus", "window", false, none},
      {"window.set_title", "window", false, none},
      {"window.set_size", "window", false, none},
      {"window.set_min_size", "window", false, none},
      {"window.set_max_size", "window", false, none},
      {"window.set_position", "window", false, none},
      {"window.center", "window", false, none},
      {"window.set_resizable", "window", false, none},
      {"window.set_maximizable", "window", false, none},
      {"window.set_minimizable", "window", false, none},
      {"window.set_closable", "window", false, none},
      {"window.set_decorations", "window", false, none},
      {"window.set_always_on_top", "window", false, none},
      {"window.set_fullscreen", "window", false, none},
      {"window.set_enabled", "window", false, none},
      {"window.set_theme", "window", false, none},
      {"window.set_icon", "window", false, none},
      {"window.set_skip_taskbar", "window", false, none},
      {"window.set_visible_on_all_workspaces", "window", false, none},
      {"window.request_user_attention", "window", false, none},
      {"window.start_dragging", "window", false, none},

      // launcher: URLs only, and only within a URL scope
      {"launcher.open_url", "launcher", false, {{"url", S}, {"with", S, OPT}}},
      {"launcher.open_path", "launcher", false, none},
      {"launcher.reveal_item", "launcher", false, none},
  };
  return t;
}

// The words complete the "must be ..." message of check_args(). The return after the switch is
// reached only for a value outside the enumeration.
std::string_view type_name(ArgType type) {
  switch (type) {
    case ArgType::String:
      return "a string";
    case ArgType::Integer:
      return "an integer";
    case ArgType::Number:
      return "a number";
    case ArgType::Boolean:
      return "a boolean";
    case ArgType::Object:
      return "an object";
    case ArgType::Array:
      return "an array";
    case ArgType::Resource:
      return "a resource id";
    case ArgType::Any:
      return "any value";
  }
  return "";
}

// This is 2^53 - 1: up to it, a double, and so a JavaScript number, tells each integer from its
// neighbours.
constexpr double MAX_SAFE_INTEGER = 9007199254740991.0;

// Judges a number by its value rather than its spelling: 3 and 3.0 pass, 3.5 fails, and so does
// 9007199254740992 in either form.
bool integral(const Json& v) {
  if (v.is_number_integer()) {
    // is_number_integer() is true for unsigned values as well, so they are told apart here. Read
    // as signed, 2^64 - 1 would become -1 and pass the range check.
    return v.is_number_unsigned() ? v.get<std::uint64_t>() <= std::uint64_t(MAX_SAFE_INTEGER)
                                  : std::fabs(double(v.get<std::int64_t>())) <= MAX_SAFE_INTEGER;
  }
  if (!v.is_number_float()) return false;
  const double d = v.get<double>();
  return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= MAX_SAFE_INTEGER;
}

bool has_type(const Json& v, ArgType type) {
  switch (type) {
    case ArgType::String:
      return v.is_string();
    case ArgType::Integer:
      return integral(v);
    case ArgType::Number:
      return v.is_number() && (!v.is_number_float() || std::isfinite(v.get<double>()));
    case ArgType::Boolean:
      return v.is_boolean();
    case ArgType::Object:
      return v.is_object();
    case ArgType::Array:
      return v.is_array();
    case ArgType::Resource:
      // Resource ids start at 1, so 0 and negative numbers are refused. integral() runs first,
      // which makes the conversion to double exact.
      return integral(v) && v.get<double>() >= 1;
    case ArgType::Any:
      // Null passes too, which is why check_args() does not take a null for an absent argument
      // when the type is Any.
      return true;
  }
  return false;
}

bool usable_id(const Json& id) {
  // The type test must come before get_ref(), which throws for a value that is not a string. The
  // limit counts bytes, not characters. Null, booleans, arrays and objects are no ids.
  return id.is_number() || (id.is_string() && id.get_ref<const std::string&>().size() <= MAX_ID_BYTES);
}

// Builds the tree of a message from the parser's events, which come without
// recursion however deep the text nests; the tree stops growing at the depth
// limit, so no deep value ever exists to be copied, printed or destroyed.
// Where an object names a member twice, the last one counts, as with
// nlohmann's own reader.
class LimitedBuilder {
 public:
  // Keeps a reference, so the root must outlive the builder.
  explicit LimitedBuilder(Json& root) : root_(root) {}
  // Tells a stop at the depth limit from a syntax error, since sax_parse() returns false for both.
  bool too_deep = false;

  // Returning false from an event stops the parser. add() never returns null, so the scalar events
  // let it go on.
  bool null() { return add(nullptr) != nullptr; }
  bool boolean(bool v) { return add(v) != nullptr; }
  bool number_integer(Json::number_integer_t v) { return add(v) != nullptr; }
  bool number_unsigned(Json::number_unsigned_t v) { return add(v) != nullptr; }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return add(v) != nullptr; }
  bool string(Json::string_t& v) { return add(std::move(v)) != nullptr; }
  bool binary(Json::binary_t&) { return false; }  // not in JSON text
  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(Json::string_t& k) {
    // One key is enough for all levels: the value follows its key directly, and add() has used the
    // key before a nested object can replace it.
    key_ = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

 private:
  // Puts the value where the parser stands: at the root when nothing is open, at the end of an
  // open array, or under key_ in an open object. The address returned is that of the value inside
  // the tree, which lets open() go down into it.
  Json* add(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    Json& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }
  bool open(Json container) {
    // Tested before anything is added. With a limit of 2, [[1]] would be read whole, while [[[1]]]
    // would stop at the third bracket.
    if (open_.size() >= std::size_t(MAX_MESSAGE_DEPTH)) {
      too_deep = true;
      return false;
    }
    // A pointer into the parent stays valid: nothing is added to the parent
    // while this child is open.
    open_.push_back(add(std::move(container)));
    return true;
  }
  bool close() {
    // Only the pointer goes; the finished container is already in its place in the tree.
    open_.pop_back();
    return true;
  }

  Json& root_;
  // The containers still open, outermost first. The tree under root_ owns them; its size is the
  // current depth.
  std::vector<Json*> open_;
  Json::string_t key_;
};

// Finds the top-level "id" of an object and builds nothing: it only counts
// how deep the parser is.
class IdSniffer {  // NOLINT(bugprone-exception-escape): see strict_json.cpp
 public:
  // Remains null when no top-level id is seen. If the member occurs twice the last one counts, as
  // in LimitedBuilder.
  Json id;

  bool null() { return value(nullptr); }
  bool boolean(bool v) { return value(v); }
  bool number_integer(Json::number_integer_t v) { return value(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return value(v); }
  // An overlong string is recorded as null instead of being skipped, so that it still replaces an
  // earlier id and clears at_id_.
  bool string(Json::string_t& v) { return v.size() <= MAX_ID_BYTES ? value(std::move(v)) : value(nullptr); }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(true); }
  bool key(Json::string_t& k) {
    // Depth 1 is directly inside the outermost container. In {"a":{"id":1},"id":2} the inner key
    // arrives at depth 2 and is passed over, so the result is 2.
    at_id_ = depth_ == 1 && top_is_object_ && k == "id";
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(false); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

 private:
  bool value(Json v) {
    if (at_id_ && depth_ == 1) id = std::move(v);
    // The flag covers just the one value after its key; left set, it would let a later value be
    // taken for the id.
    at_id_ = false;
    return true;
  }
  bool open(bool object) {
    // Must run before depth_ is raised, as 0 is what marks the outermost container.
    if (depth_ == 0) top_is_object_ = object;
    if (at_id_ && depth_ == 1) id = nullptr;  // an id that is an array or object is no id
    at_id_ = false;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  // The number of containers open now. A plain count suffices, so deep nesting takes no extra
  // memory in this class.
  std::size_t depth_ = 0;
  bool top_is_object_ = false;
  bool at_id_ = false;
};

}  // namespace

// Adds the quotes and escapes nothing; quotes inside the text are escaped when error_answer()
// writes the JSON.
std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

namespace {
// handle() compares an error's message with this text to choose its wording, so a syntax failure
// in read_message() has to return exactly this.
constexpr const char* NOT_JSON = "not JSON";
}  // namespace

Result<Json> read_message(std::string_view text) {
  // The size comes first, so that an oversized text is neither searched nor parsed.
  if (text.size() > MAX_MESSAGE_BYTES) return make_error("too large");
  // The reader takes a NUL byte for the end of the text and skips a leading
  // byte-order mark; JSON text holds neither, not even in a string.
  if (text.find('\0') != std::string_view::npos || text.starts_with("\xEF\xBB\xBF")) return make_error(NOT_JSON);
  Json root;
  LimitedBuilder builder(root);
  // Strict: one value and white space around it; a NUL byte, a byte-order
  // mark or anything after the value fails.
  const bool read = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true, false);
  // This test must precede the one on read: stopping at the limit also makes sax_parse() return
  // false, and the page would be told that its JSON is malformed.
  if (builder.too_deep) {
    return make_error("nested more than " + std::to_string(MAX_MESSAGE_DEPTH) + " deep");
  }
  if (!read) return make_error(NOT_JSON);
  return root;
}

Json sniff_id(std::string_view text) {
  IdSniffer sniffer;
  // The parser's verdict is not used: an id seen before the text breaks off still counts. From
  // {"id":7,"op": the answer is 7.
  Json::sax_parse(text.begin(), text.end(), &sniffer, Json::input_format_t::json, true, false);
  return usable_id(sniffer.id) ? std::move(sniffer.id) : Json();
}

const std::vector<Operation>& operations() {
  // Built on the first call and constant afterwards, so pointers from find_operation() stay valid
  // while the program runs.
  static const std::vector<Operation> table = make_table();
  return table;
}

const Operation* find_operation(std::string_view name) {
  for (const auto& op : operations()) {
    // The comparison is exact and case-sensitive; an unknown name gives null, which the caller
    // must test for.
    if (op.name == name) return &op;
  }
  return nullptr;
}

std::vector<Access::Known> known_operations() {
  std::vector<Access::Known> known;
  // Known holds views of the name and group, not copies. They stay valid because the table is
  // static.
  for (const auto& op : operations()) known.push_back({op.name, op.group, op.in_default, op.local_only});
  return known;
}

// --- Answers --------------------------------------------------------------------

std::string error_answer(const Json& id, std::string_view message) {
  // Replacing invalid UTF-8 keeps dump() from throwing, which matters here because the destructor
  // of Reply comes through this function. A null id is written as null, for calls whose id could
  // not be read.
  return Json{{"id", id}, {"ok", false}, {"error", message}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Reply& Reply::operator=(Reply&& other) noexcept {
  if (this != &other) {
    // A call still waiting in this object is answered before it is overwritten; otherwise its page
    // would get no answer.
    if (send_) fail("the call was dropped");
    id_ = std::move(other.id_);
    send_ = std::move(other.send_);
    // A moved-from std::function may still hold a target, so it is emptied by hand. Otherwise the
    // destructor of the other Reply could answer the same call again.
    other.send_ = nullptr;
  }
  return *this;
}

Reply::~Reply() {
  // A Reply that has answered or been moved from has an empty send_ and stays silent.
  if (send_) fail("the call was dropped without an answer");
}

void Reply::ok(Json value) {
  // The first answer wins; a later ok() or fail() does nothing.
  if (!send_) return;
  auto send = std::move(send_);
  // Cleared before sending, so that an ok() or fail() reached from within send finds the call
  // already answered.
  send_ = nullptr;
  // Text from the system (a title, a path) may not be valid UTF-8; it is
  // answered with replacement characters rather than not at all.
  send(Json{{"id", id_}, {"ok", true}, {"value", std::move(value)}}.dump(-1, ' ', false,
                                                                         Json::error_handler_t::replace));
}

void Reply::fail(const std::string& message) {
  if (!send_) return;
  auto send = std::move(send_);
  send_ = nullptr;
  send(error_answer(id_, message));
}

// --- Checking and dispatch ---------------------------------------------------------

std::string check_args(const Operation& op, Json& args) {
  // Null arguments become an empty object, so after a successful check args is an object. The
  // result is the error text, or an empty string when nothing is wrong.
  if (args.is_null()) args = Json::object();
  if (!args.is_object()) return in_quotes(op.name) + ": the arguments must be an object";
  // Unknown names are looked for first, so a misspelt optional argument is reported rather than
  // silently ignored.
  for (auto it = args.begin(); it != args.end(); ++it) {
    bool known = false;
    for (const auto& p : op.params) known = known || p.name == it.key();
    if (!known) return in_quotes(op.name) + ": unexpected argument " + in_quotes(it.key());
  }
  for (const auto& p : op.params) {
    auto it = args.find(p.name);
    // For window.title, {"label":null} counts as no label; for event.emit, {"payload":null} is a
    // payload whose value is null.
    const bool absent = it == args.end() || (it->is_null() && p.type != ArgType::Any);
    if (absent) {
      if (!p.optional) return in_quotes(op.name) + ": missing argument " + in_quotes(p.name);
      // The null is removed, so a handler only has to test whether an optional argument is
      // present; if it is, its type is right. Erasing is harmless to the loop, which runs over
      // op.params.
      if (it != args.end()) args.erase(it);
      continue;
    }
    if (!has_type(*it, p.type)) {
      return in_quotes(op.name) + ": argument " + in_quotes(p.name) + " must be " + std::string(type_name(p.type));
    }
  }
  return {};
}

Result<std::unique_ptr<Bridge>> Bridge::create(AccessRule rule, Handlers handlers) {
  // Checks each grant against the handlers, so a missing one fails here instead of at a page's
  // first call. The default rule has no Access and needs no handlers.
  if (const Access* access = rule.get()) {
    for (const auto& [name, grant] : access->grants()) {
      if (!handlers.contains(name)) return make_error("granted operation " + in_quotes(name) + " has no handler");
    }
  }
  return std::unique_ptr<Bridge>(new Bridge(std::move(rule), std::move(handlers)));
}

bool Bridge::page_is_granted(const Caller& caller) const {
  const Access* access = rule_.get();
  if (!access) return false;
  // Both views of the page must agree: the document that called, and what
  // the engine says the web view shows now. A call that crossed a
  // navigation to another origin is refused rather than judged by either.
  const auto a = url_origin(caller.page_url), b = url_origin(caller.view_url);
  // A URL without an origin refuses the call, even when both lack one: two empty optionals would
  // otherwise compare equal.
  if (!a || !b || *a != *b) return false;
  const auto context = access->context_of(caller.page_url);
  // A page that is neither local nor remote under the rule has an empty context and is refused;
  // the view must have the same context as the page.
  return context && access->context_of(caller.view_url) == context;
}

void Bridge::handle(Caller caller, std::string_view text, Reply::Send send) const {
  // A message too large is answered from a look at its head only: a call as
  // the page API writes it names its id first.
  if (text.size() > MAX_MESSAGE_BYTES) {
    // The cut mostly leaves incomplete JSON, which sniff_id() tolerates. An id that starts beyond
    // these 4096 bytes is answered as null.
    send(error_answer(sniff_id(text.substr(0, 4096)), "the call is too large"));
    return;
  }
  auto read = read_message(text);
  if (!read || !read->is_object()) {
    // Text that parses but is no object, such as [1], carries no error to look at, so read is
    // tested first. Errors other than NOT_JSON, such as too much depth, keep their own words.
    const bool shapeless = read || read.error().message == NOT_JSON;
    send(error_answer(sniff_id(text),
                      shapeless ? "a call must be a JSON object" : "the call is " + read.error().message));
    return;
  }
  Json& call = *read;
  Json id;
  // A missing id leaves null here, which usable_id() refuses below.
  if (auto it = call.find("id"); it != call.end()) id = std::move(*it);
  if (!usable_id(id)) {
    send(error_answer(
        nullptr, "a call's id must be a number or a string of at most " + std::to_string(MAX_ID_BYTES) + " bytes"));
    return;
  }
  // Both id and send are moved away here, so each exit below has to answer through reply.
  Reply reply(std::move(id), std::move(send));
  const auto op_it = call.find("op");
  if (op_it == call.end() || !op_it->is_string()) {
    reply.fail("a call must name its operation");
    return;
  }
  const std::string name = *op_it;
  const Operation* op = find_operation(name);
  if (!op) {
    reply.fail("unknown operation " + in_quotes(name));
    return;
  }
  // page_is_granted() must come first: it is false when the rule is the default one, whose get()
  // is null and must not be dereferenced. The operation is then checked for both URLs.
  const bool allowed = page_is_granted(caller) && rule_.get()->allows(name, caller.window, caller.page_url) &&
                       rule_.get()->allows(name, caller.window, caller.view_url);
  if (!allowed) {
    reply.fail(in_quotes(name) + " is not allowed for this page");
    return;
  }
  Json args = Json::object();
  if (auto it = call.find("args"); it != call.end()) args = std::move(*it);
  // Runs after the permission check, so a page without the grant hears only of the refusal. It
  // also changes args, and the handler gets the tidied object.
  if (auto problem = check_args(*op, args); !problem.empty()) {
    reply.fail(problem);
    return;
  }
  const auto handler = handlers_.find(name);
  // Keeps end() from being dereferenced; create() has already demanded a handler for each grant of
  // its rule.
  if (handler == handlers_.end()) {
    reply.fail(in_quotes(name) + " is not available");
    return;
  }
  // The duty to answer goes along with the Call: if its Reply is destroyed unanswered, the
  // destructor sends the error. op points into the static table and so outlives the call.
  handler->second(Call{*op, std::move(args), std::move(caller), std::move(reply)});
}

}  // namespace shell

#include "shell/bridge.h"

#include "shell/strict_json.h"

namespace shell {
namespace {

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

bool usable_id(const Json& id) {
  // The type test must come before get_ref(), which throws for a value that is not a string. The
  // limit counts bytes, not characters. Null, booleans, arrays and objects are no ids.
  return id.is_number() || (id.is_string() && id.get_ref<const std::string&>().size() <= MAX_ID_BYTES);
}

Result<Json> read_message(std::string_view text) {
  if (text.size() > MAX_MESSAGE_BYTES) return make_error("too large");
  return read_strict_json(text, MAX_MESSAGE_DEPTH);
}

Json sniff_id(std::string_view text) {
  IdSniffer sniffer;
  // The parser's verdict is not used: an id seen before the text breaks off still counts. From
  // {"id":7,"op": the answer is 7.
  Json::sax_parse(text.begin(), text.end(), &sniffer, Json::input_format_t::json, true, false);
  return usable_id(sniffer.id) ? std::move(sniffer.id) : Json();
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

// --- Dispatch ---------------------------------------------------------------------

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
    send(error_answer(sniff_id(text.substr(0, 4096)), "the call is too large"));
    return;
  }
  auto read = read_message(text);
  if (!read || !read->is_object()) {
    const bool shapeless = read || read.error().message == NOT_JSON_TEXT;
    send(error_answer(sniff_id(text),
                      shapeless ? "a call must be a JSON object" : "the call is " + read.error().message));
    return;
  }
  Json& call = *read;
  Json id;
  if (auto it = call.find("id"); it != call.end()) id = std::move(*it);
  if (!usable_id(id)) {
    send(error_answer(
        nullptr, "a call's id must be a number or a string of at most " + std::to_string(MAX_ID_BYTES) + " bytes"));
    return;
  }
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
  const bool allowed = page_is_granted(caller) && rule_.get()->allows(name, caller.window, caller.page_url) &&
                       rule_.get()->allows(name, caller.window, caller.view_url);
  if (!allowed) {
    reply.fail(in_quotes(name) + " is not allowed for this page");
    return;
  }
  Json args = Json::object();
  if (auto it = call.find("args"); it != call.end()) args = std::move(*it);
  if (auto problem = check_args(*op, args); !problem.empty()) {
    reply.fail(problem);
    return;
  }
  const auto handler = handlers_.find(name);
  if (handler == handlers_.end()) {
    reply.fail(in_quotes(name) + " is not available");
    return;
  }
  handler->second(Call{*op, std::move(args), std::move(caller), std::move(reply)});
}

}  // namespace shell

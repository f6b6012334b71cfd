// The page bridge, portable half: the table of host operations a page can
// name, the checks every call passes (the access rule, then its arguments),
// and the JSON that goes in and out. How a call reaches the host, and who the
// caller is, is the backend's part (its PageTransport, shell/page_transport.h):
// it hands over a `Caller` whose every field came from the engine, never from
// the page.
//
// A call is `{"id": N, "op": "window.title", "args": {...}}`; its answer is
// `{"id": N, "ok": true, "value": ...}` or `{"id": N, "ok": false, "error":
// "..."}`. Every call gets exactly one answer.
//
// Whatever a page sends is read under limits before any of it is copied or
// judged: its size, its nesting (a tree deeper than `MAX_MESSAGE_DEPTH` is
// never built, so nothing recursive ever meets one) and the shape of its id.
// A message refused on arrival is still answered, with the id it named when
// that id can be found without building the message.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "shell/access.h"
#include "shell/result.h"

namespace shell {

using Json = nlohmann::json;

enum class ArgType {
  String,
  Integer,  // a JSON number with no fraction, within 53 bits
  Number,
  Boolean,
  Object,
  Array,
  Resource,  // a resource id: a positive integer
  Any,       // any JSON value, null included
};

struct Param {
  std::string_view name;
  ArgType type;
  bool optional = false;  // absent or null
};

struct Operation {
  std::string_view name;   // "window.title"
  std::string_view group;  // "window"
  bool in_default;         // part of the group's default permission set
  std::vector<Param> params;
  // Only for local pages, whatever a rule grants remote ones: it reaches
  // what a remote page must not (the user's files).
  bool local_only = false;
};

// The largest message the bridge reads: far above any real call (an image of
// a few megapixels as base64) and far below what would hurt.
inline constexpr std::size_t MAX_MESSAGE_BYTES = std::size_t{96} * 1024 * 1024;
// Arrays and objects nested deeper than this fail a message, as they fail
// the manifest reader.
inline constexpr int MAX_MESSAGE_DEPTH = 128;
// A call's id is a number or a string of at most this many bytes.
inline constexpr std::size_t MAX_ID_BYTES = 128;

// One message read under the limits: the value, or why it was refused.
// Nothing nested deeper than the limit is built, even in part beyond it.
Result<Json> read_message(std::string_view text);
// The top-level "id" member of the object in `text` when it is a usable id
// (a number, or a string of at most MAX_ID_BYTES), found by a scan that
// builds nothing; null otherwise. For answering a message that is refused
// before it is read; an id after the point where the text stops being JSON
// is not seen.
Json sniff_id(std::string_view text);

// Every operation the page API can name, granted or not: the one table the
// access rule is resolved against and the tests count.
const std::vector<Operation>& operations();
const Operation* find_operation(std::string_view name);
// The table in the form the access rule resolves against.
std::vector<Access::Known> known_operations();

// Who is calling, as the engine reports it at the moment of the decision.
struct Caller {
  std::string window;    // label of the window whose web view sent the call
  std::string page_url;  // the calling document's own location
  std::string view_url;  // the URI the web view reports when the call is decided
  std::string document;  // the calling document's token (resources are tied to it)
};

// The one answer of a call. Moving it hands the duty to answer on; dropping
// it unanswered answers with an error, so a page's promise always settles.
class Reply {
 public:
  using Send = std::function<void(std::string json)>;
  Reply(Json id, Send send) : id_(std::move(id)), send_(std::move(send)) {}
  Reply(Reply&& other) noexcept : id_(std::move(other.id_)), send_(std::move(other.send_)) { other.send_ = nullptr; }
  Reply& operator=(Reply&&) noexcept;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  void ok(Json value = nullptr);
  void fail(const std::string& message);
  bool answered() const { return !send_; }

 private:
  Json id_;
  Send send_;
};

struct Call {
  const Operation& op;
  Json args;  // an object whose members passed `op.params`
  Caller caller;
  Reply reply;
};

using Handler = std::function<void(Call call)>;
using Handlers = std::map<std::string, Handler, std::less<>>;

// Checks `args` against `op.params`: an error message naming the operation
// and the argument, or empty when they pass. Absent or null optional
// arguments are removed, so handlers see only what was given.
std::string check_args(const Operation& op, Json& args);

class Bridge {
 public:
  // Every operation `rule` grants must have a handler. The default rule
  // grants nothing, so every call is refused.
  static Result<std::unique_ptr<Bridge>> create(AccessRule rule, Handlers handlers);

  // One call, `text` as the page sent it; `send` gets the answer's JSON,
  // now or later, exactly once.
  void handle(Caller caller, std::string_view text, Reply::Send send) const;

  // Whether the page may call anything at all: the same test every call
  // passes, without an operation.
  bool page_is_granted(const Caller& caller) const;

 private:
  Bridge(AccessRule rule, Handlers handlers) : rule_(std::move(rule)), handlers_(std::move(handlers)) {}
  AccessRule rule_;
  Handlers handlers_;
};

// `s` between double quotes, as error messages name operations and arguments.
std::string in_quotes(std::string_view s);

// The JSON string of an answer, for transports that answer without a Bridge.
std::string error_answer(const Json& id, std::string_view message);

}  // namespace shell

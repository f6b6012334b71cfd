// The page bridge, portable half: a call from the text a page sent to its
// operation's handler, and its answer back. Every call passes the access
// rule, then its arguments' checks (shell/argument_checks.h) against its
// operation in the table (shell/operations.h). How a call reaches the host, and who the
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
#include "shell/argument_checks.h"
#include "shell/operations.h"
#include "shell/result.h"

namespace shell {

using Json = nlohmann::json;

// The largest message the bridge reads: far above any real call (an image of
// a few megapixels as base64) and far below what would hurt.
inline constexpr std::size_t MAX_MESSAGE_BYTES = std::size_t{96} * 1024 * 1024;
// Arrays and objects nested deeper than this fail a message, as they fail
// the manifest reader (the same reader, shell/strict_json.h).
inline constexpr int MAX_MESSAGE_DEPTH = 128;
// A call's id is a number or a string of at most this many bytes.
inline constexpr std::size_t MAX_ID_BYTES = 128;

// Whether `id` can be a call's id: a number, or a string of at most
// MAX_ID_BYTES. Any other is answered as null.
bool usable_id(const Json& id);

// One message read under the limits: the value, or why it was refused.
// Nothing nested deeper than the limit is built, even in part beyond it.
Result<Json> read_message(std::string_view text);
// The top-level "id" member of the object in `text` when it is a usable id
// (a number, or a string of at most MAX_ID_BYTES), found by a scan that
// builds nothing; null otherwise. For answering a message that is refused
// before it is read; an id after the point where the text stops being JSON
// is not seen.
Json sniff_id(std::string_view text);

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

// The JSON string of an answer, for transports that answer without a Bridge.
std::string error_answer(const Json& id, std::string_view message);

}  // namespace shell

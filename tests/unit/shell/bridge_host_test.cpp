// The page bridge's host without a platform: a transport of the test's own
// stands in for the engine, as any backend's would, and records what the
// host hands it.
#include "shell/bridge_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using shell::Json;
using shell::bridge::Document;
using shell::bridge::document_of;
using shell::bridge::Host;
using shell::bridge::PAGE_LIMITS;
using shell::bridge::Resource;
using shell::bridge::Usage;

// Lies under the remote pattern that the fixture's rule allows, so calls from it pass the access
// check.
const std::string PAGE = "https://example.test/";

// Keeps deliveries and callbacks in public members, so a test can read what the host sent and play
// the engine's part by ending a window's documents.
struct TestTransport final : shell::bridge::PageTransport {
  struct Delivery {
    Document doc;
    // Parsed, so that tests compare fields and do not depend on how the JSON text is laid out.
    Json message;
  };
  // In the order sent. Tests index into it, so they clear it before each emit they examine.
  std::vector<Delivery> delivered;
  // Keyed by window, so its size counts the windows watched, however many documents they have
  // held.
  std::map<std::string, std::function<void()>> watched;

  void deliver(const Document& doc, std::string_view json) override { delivered.push_back({doc, Json::parse(json)}); }
  void watch(const std::string& window, std::function<void()> documents_gone) override {
    // A second watch on the same window keeps the first callback. The entry also outlives
    // end_documents, so the callback can be fired again for a later document.
    watched.try_emplace(window, std::move(documents_gone));
  }
  // What the engine reports when the window commits another document.
  void end_documents(const std::string& window) { watched.at(window)(); }
};

// Reports whatever usage it was given, which lets a test reach a limit without making real images
// or menus.
struct Thing final : Resource {
  static constexpr std::string_view KIND = "thing";
  explicit Thing(Usage held = {}) : held(held) {}
  std::string_view kind() const override { return KIND; }
  Usage usage() const override { return held; }
  Usage held;
};

// Callers differ only in window and document, so any difference in how the host treats two of them
// rests on those two strings.
shell::Caller caller(std::string window, std::string document) {
  return {std::move(window), PAGE, PAGE, std::move(document)};
}

// Connects a real host, access rule and bridge to the test transport. Tests either call the host
// directly or send it JSON through call(), as a page would.
class HostTest : public ::testing::Test {
 protected:
  // The event handlers need the host and the bridge takes over the finished handlers, so the
  // bridge can be set only after the host exists.
  HostTest() : host(*core, transport) {
    shell::Handlers handlers;
    shell::bridge::add_event_operations(host, handlers);
    // Any window, no local pages, and the default event and resource permissions for pages under
    // example.test.
    auto rule =
        shell::AccessRule::resolve({"*", false, "https://example.test/*", {"event:default", "resources:default"}});
    // ASSERT macros return from the function and so cannot be used in a constructor; EXPECT at
    // least reports the message.
    EXPECT_TRUE(rule) << rule.error().message;
    auto bridge = shell::Bridge::create(rule.value(), std::move(handlers));
    EXPECT_TRUE(bridge) << bridge.error().message;
    host.bridge = std::move(bridge).value();
  }

  // A call as a page makes it, and its one answer.
  Json call(const shell::Caller& who, const std::string& op, const Json& args) {
    Json answer;
    // The reply is written into a local through a reference, so this helper suits only operations
    // that answer before receive returns.
    host.receive(who, 1, Json{{"id", 1}, {"op", op}, {"args", args}}.dump(),
                 [&answer](std::string text) { answer = Json::parse(text); });
    return answer;
  }

  // Members are built in this order and destroyed in reverse: host is constructed from the other
  // two, so it has to come after them.
  std::shared_ptr<shell::AppCore> core = std::make_shared<shell::AppCore>();
  TestTransport transport;
  Host host;
};

// Documents a and b share the window "main" while c has its own, which separates what is tied to a
// document from what is tied to a window.
TEST_F(HostTest, ResourcesBelongToTheirDocumentAndGoWithIt) {
  const auto a = caller("main", "a"), b = caller("main", "b"), other = caller("other", "c");
  auto thing = std::make_shared<Thing>();
  const std::weak_ptr<Thing> gone_with_a = thing;
  const auto rid = host.add(a, thing);
  // Leaves the host as the only owner, so that the weak pointer shows whether the host really lets
  // go.
  thing.reset();
  const auto rid_b = host.add(b, std::make_shared<Thing>());
  const auto rid_other = host.add(other, std::make_shared<Thing>());
  // Only the window of a document that made something is watched.
  EXPECT_EQ(transport.watched.size(), 2u);

  EXPECT_NE(host.find(a, rid), nullptr);
  EXPECT_EQ(host.find(b, rid), nullptr);  // same window, another document
  EXPECT_EQ(host.find(other, rid), nullptr);
  // A refused close must also leave the resource in place, which the next line confirms.
  EXPECT_FALSE(host.close(b, rid));
  EXPECT_EQ(host.resources_of(document_of(a)).size(), 1u);
  // The reverse lookup, from object to id within one document. It gives 0 when that document does
  // not hold the object.
  EXPECT_EQ(host.rid_of(document_of(a), host.find(a, rid).get()), rid);
  EXPECT_EQ(host.rid_of(document_of(b), host.find(a, rid).get()), 0u);

  // The callback belongs to the window, so it ends both a and b and leaves the other window alone.
  transport.end_documents("main");
  EXPECT_TRUE(gone_with_a.expired());
  EXPECT_EQ(host.find(b, rid_b), nullptr);
  EXPECT_TRUE(host.is_gone(document_of(a)));
  EXPECT_TRUE(host.is_gone(document_of(b)));
  EXPECT_NE(host.find(other, rid_other), nullptr);
  EXPECT_FALSE(host.is_gone(document_of(other)));

  EXPECT_TRUE(host.close(other, rid_other));
  // The id went with the first close, so a second one finds nothing.
  EXPECT_FALSE(host.close(other, rid_other));
}

// over_limits returns the refusal text, or an empty string when the request fits. Reaching a limit
// exactly is allowed.
TEST_F(HostTest, LimitsCountWhatTheDocumentHolds) {
  const auto page = caller("main", "a");
  // Starts 10 pixels short of the limit with every menu used. Asking for 10 more just fits and 11
  // is refused, but 11 with 1 released comes to the limit again and passes. This object also
  // counts as one resource, so a request for the full resource limit is one too many.
  host.add(page, std::make_shared<Thing>(Usage{.pixels = PAGE_LIMITS.pixels - 10, .menus = PAGE_LIMITS.menus}));
  struct Case {
    Usage more;
    std::uint64_t released;
    const char* refusal;  // empty: allowed
  } cases[] = {
      {{.pixels = 10}, 0, ""},
      {{.pixels = 11}, 0, "the page's images would hold more than 64 megapixels; close some first"},
      {{.pixels = 11}, 1, ""},
      // Releasing more than is held counts as releasing all of it.
      {{.pixels = PAGE_LIMITS.pixels}, PAGE_LIMITS.pixels * 2, ""},
      {{.menus = 1}, 0, "a page may have at most 256 menus at a time"},
      {{.items = PAGE_LIMITS.items + 1}, 0, "a page may have at most 4096 menu items at a time"},
      {{.trays = PAGE_LIMITS.trays + 1}, 0, "a page may have at most 16 tray icons at a time"},
      {{.resources = PAGE_LIMITS.resources}, 0, "a page may have at most 8192 resources at a time"},
      {{.resources = PAGE_LIMITS.resources - 1}, 0, ""},
  };
  for (const auto& c : cases) {
    // Asking reserves nothing, so the rows are independent and all start from the same holding.
    EXPECT_EQ(host.over_limits(page, c.more, c.released), c.refusal)
        << c.more.pixels << " " << c.more.menus << " " << c.more.items << " " << c.more.resources;
  }
  // Text: what is held, less what is let go of, against one budget.
  host.add(page, std::make_shared<Thing>(Usage{.bytes = PAGE_LIMITS.bytes - 100}));
  const std::string too_much_text =
      "the page's menus, tray icons and listeners would hold more than 16 MiB of text; close some first";
  const struct {
    // Here the release is a whole Usage, not a pixel count. With 100 bytes free, 101 more fit once
    // 1 is released, and releasing twice the budget leaves nothing held rather than a negative
    // amount.
    Usage more, released;
    std::string refusal;
  } texts[] = {
      {{.bytes = 100}, {}, ""},
      {{.bytes = 101}, {}, too_much_text},
      {{.bytes = 101}, {.bytes = 1}, ""},
      {{.bytes = PAGE_LIMITS.bytes}, {.bytes = PAGE_LIMITS.bytes * 2}, ""},
      {{.listeners = PAGE_LIMITS.listeners + 1}, {}, "a page may have at most 1024 listeners at a time"},
  };
  for (const auto& c : texts) {
    EXPECT_EQ(host.over_limits(page, c.more, c.released), c.refusal) << c.more.bytes << " " << c.released.bytes;
  }
  // Another document, even in the same window, starts from nothing.
  EXPECT_EQ(host.over_limits(caller("main", "b"), {.pixels = PAGE_LIMITS.pixels, .menus = PAGE_LIMITS.menus}), "");
  // And the page's share comes back with its document.
  transport.end_documents("main");
  EXPECT_EQ(host.over_limits(page, {.pixels = PAGE_LIMITS.pixels}), "");
}

// Three listeners for one event: a names no target, b names "main" and c names "other". An emit
// without a target reaches them all, while emit_to reaches those with that target and those
// without one.
TEST_F(HostTest, EventsReachOnlyTheirListeners) {
  const auto a = caller("main", "a"), b = caller("main", "b"), c = caller("other", "c");
  const auto id_any = call(a, "event.listen", {{"event", "ping"}})["value"];
  const auto id_main = call(b, "event.listen", {{"event", "ping"}, {"target", "main"}})["value"];
  const auto id_other = call(c, "event.listen", {{"event", "ping"}, {"target", "other"}})["value"];
  // A listener for another event, which must stay out of every result below.
  call(c, "event.listen", {{"event", "pong"}});
  // A failed listen would leave a null id, and the comparisons below would then mean little.
  ASSERT_TRUE(id_any.is_number() && id_main.is_number() && id_other.is_number());

  // Who hears an emit, by its target.
  struct Case {
    const char* op;
    Json args;
    std::vector<Json> ids;
  } cases[] = {
      {"event.emit", {{"event", "ping"}, {"payload", {{"n", 1}}}}, {id_any, id_main, id_other}},
      {"event.emit_to", {{"event", "ping"}, {"target", "main"}}, {id_any, id_main}},
      {"event.emit_to", {{"event", "ping"}, {"target", "nowhere"}}, {id_any}},
      {"event.emit", {{"event", "nobody"}}, {}},
  };
  for (const auto& k : cases) {
    transport.delivered.clear();
    // The sender is a listener too, and hears its own emits.
    EXPECT_EQ(call(a, k.op, k.args)["ok"], true) << k.args.dump();
    std::vector<Json> heard;
    for (const auto& d : transport.delivered) {
      EXPECT_EQ(d.message["kind"], "event");
      EXPECT_EQ(d.message["event"], k.args["event"]);
      // An emit without a payload arrives with a null one.
      EXPECT_EQ(d.message["payload"], k.args.value("payload", Json()));
      // Ids are gathered across deliveries, so the comparison also fixes the order in which
      // documents are served.
      for (const auto& id : d.message["ids"]) heard.push_back(id);
    }
    EXPECT_EQ(heard, k.ids) << k.args.dump();
  }
  transport.delivered.clear();
  // Emitting from the host itself with target "any" reaches targeted listeners as well, one
  // delivery for each of the three documents.
  host.emit("ping", "any", nullptr);
  ASSERT_EQ(transport.delivered.size(), 3u);
  EXPECT_EQ(transport.delivered[0].doc, document_of(a));
  EXPECT_EQ(transport.delivered[2].doc, document_of(c));

  // Only the listener's own document takes it away, and only by its event.
  EXPECT_EQ(call(b, "event.unlisten", {{"event", "ping"}, {"id", id_any}})["error"],
            "\"event.unlisten\": no such listener");
  EXPECT_EQ(call(a, "event.unlisten", {{"event", "pong"}, {"id", id_any}})["error"],
            "\"event.unlisten\": no such listener");
  EXPECT_EQ(call(a, "event.unlisten", {{"event", "ping"}, {"id", id_any}})["ok"], true);
  // A space makes an event name invalid, as does an empty name, for listening and emitting alike.
  EXPECT_EQ(call(a, "event.listen", {{"event", "bad name"}})["error"], "\"event.listen\": invalid event name");
  EXPECT_EQ(call(a, "event.emit", {{"event", ""}})["error"], "\"event.emit\": invalid event name");

  // A window's documents take their listeners with them.
  transport.end_documents("main");
  transport.delivered.clear();
  host.emit("ping", "any", nullptr);
  // a's listener was already removed and b's went with its window, which leaves only c's.
  ASSERT_EQ(transport.delivered.size(), 1u);
  EXPECT_EQ(transport.delivered[0].message["ids"], Json::array({id_other}));
  EXPECT_FALSE(host.has_listeners("nobody"));
  EXPECT_TRUE(host.has_listeners("pong"));
}

TEST_F(HostTest, ADocumentHearsAnEmitOnceForAllItsListenersWithinItsShare) {
  const auto a = caller("main", "a"), b = caller("main", "b");
  std::vector<Json> ids_a;
  // Fills a's share exactly, so the next listen is the first one refused.
  for (std::uint64_t i = 0; i < PAGE_LIMITS.listeners; ++i) {
    ids_a.push_back(call(a, "event.listen", {{"event", "ping"}})["value"]);
  }
  EXPECT_EQ(call(a, "event.listen", {{"event", "ping"}})["error"],
            "\"event.listen\": a page may have at most 1024 listeners at a time");
  // b can still listen, because a's full share is not charged to it.
  const auto id_b = call(b, "event.listen", {{"event", "ping"}, {"target", "main"}})["value"];

  transport.delivered.clear();
  // A payload of 1 MiB. Sent once per listener it would come to 1 GiB for a's 1024, so each
  // document must get one message that carries all its ids.
  const Json payload = {{"text", std::string(1 << 20, 'x')}};
  EXPECT_EQ(call(a, "event.emit", {{"event", "ping"}, {"payload", payload}})["ok"], true);
  ASSERT_EQ(transport.delivered.size(), 2u);
  EXPECT_EQ(transport.delivered[0].doc, document_of(a));
  // The ids come in the order the listeners were added.
  EXPECT_EQ(transport.delivered[0].message["ids"], Json(ids_a));
  EXPECT_EQ(transport.delivered[0].message["payload"], payload);
  EXPECT_EQ(transport.delivered[1].doc, document_of(b));
  EXPECT_EQ(transport.delivered[1].message["ids"], Json::array({id_b}));

  // A listener's event name and target are text the page keeps.
  const std::string long_target(PAGE_LIMITS.bytes, 't');
  // The target alone equals the whole text budget, so the event name beside it is already too
  // much.
  EXPECT_EQ(call(b, "event.listen", {{"event", "ping"}, {"target", long_target}})["error"],
            "\"event.listen\": the page's menus, tray icons and listeners would hold more than 16 MiB of text; "
            "close some first");
  // Unlistening gives the room back.
  EXPECT_EQ(call(a, "event.unlisten", {{"event", "ping"}, {"id", ids_a.back()}})["ok"], true);
  EXPECT_EQ(call(a, "event.listen", {{"event", "ping"}})["ok"], true);
}

// A call can arrive after its document has ended. It must be answered with an error and leave
// nothing behind.
TEST_F(HostTest, AGoneDocumentsCallsAreRefused) {
  const auto old_page = caller("main", "a");
  // This listen also makes the host watch the window; without it end_documents would find no
  // callback and at() would throw.
  ASSERT_EQ(call(old_page, "event.listen", {{"event", "ping"}})["ok"], true);
  transport.end_documents("main");

  const auto refused = call(old_page, "event.listen", {{"event", "ping"}});
  // The refusal still carries the call's id, so the page side could match it to its request.
  EXPECT_EQ(refused["id"], 1);
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["error"], "the page that made this call has gone away");
  // A listener added now would have no document end left to remove it.
  EXPECT_FALSE(host.has_listeners("ping"));
  // The window's next document is a page like any other.
  EXPECT_EQ(call(caller("main", "b"), "event.listen", {{"event", "ping"}})["ok"], true);
}

}  // namespace

// The bridge: what it does with a message before it judges it (the limits
// on size, nesting and id, and the answers refused messages still get), and
// its decisions under the rule a client grants its main window.
#include "shell/bridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"

namespace {

// Writes open depth times, then inside, then close depth times. The depth counts repeats, not JSON
// levels: with "{\"a\":[" as open, each repeat adds two levels, so 64 repeats make 128. An empty
// close gives text that is never closed. It loops instead of recursing, so a million repeats cost
// memory but no stack.
std::string nested(std::size_t depth, const std::string& open = "[", const std::string& close = "]",
                   const std::string& inside = "") {
  std::string s;
  s.reserve(depth * (open.size() + close.size()) + inside.size());
  for (std::size_t i = 0; i < depth; ++i) s += open;
  s += inside;
  for (std::size_t i = 0; i < depth; ++i) s += close;
  return s;
}

// Far deeper than any stack would survive if anything recursed on it.
constexpr std::size_t HOSTILE = 1'000'000;

// The limit is tested from both sides: 128 levels are read and 129 refused, and 64
// object-and-array pairs around one more object also make 129. Brackets count only as structure,
// which is why a string of 1000 of them passes. The messages here are the bare ones; the bridge
// puts "the call is" before the one about nesting.
TEST(ReadMessage, RefusesNestingBeyondTheLimitWithoutBuildingIt) {
  struct Case {
    // A std::string, because one case has a NUL inside. Its explicit length of 15 (7 + 1 + 7)
    // keeps both objects; built from the bare literal, the text would end after the first object
    // and be valid JSON.
    std::string text;
    const char* error;  // null: read
  } cases[] = {
      {nested(128), nullptr},
      {nested(129), "nested more than 128 deep"},
      {nested(64, "{\"a\":[", "]}"), nullptr},  // 128 levels, objects and arrays
      {nested(64, "{\"a\":[", "]}", "{}"), "nested more than 128 deep"},
      {"[\"" + std::string(1000, '[') + "\"]", nullptr},  // brackets in a string are text
      {nested(HOSTILE), "nested more than 128 deep"},
      {nested(HOSTILE, "{\"a\":", "}", "1"), "nested more than 128 deep"},
      {nested(HOSTILE, "[", ""), "nested more than 128 deep"},  // and never closed
      {std::string("{\"a\":1}\0{\"b\":2}", 15), "not JSON"},    // a NUL ends nothing
      {"\xEF\xBB\xBF{}", "not JSON"},
      {"{} {}", "not JSON"},
      {"{\"a\":1,\"a\":2}", nullptr},
  };
  for (const auto& c : cases) {
    auto read = shell::read_message(c.text);
    // Some of these texts are millions of bytes long, so a failure shows just the first 40.
    const std::string head = c.text.substr(0, 40);
    if (c.error) {
      // Stops the test if the message was read after all, since error() may be asked for only when
      // there is no value.
      ASSERT_FALSE(read) << head;
      EXPECT_EQ(read.error().message, c.error) << head;
    } else {
      // The streamed part runs only when the expectation fails, so error() is not touched on a
      // message that was read.
      EXPECT_TRUE(read) << head << ": " << read.error().message;
    }
  }
  EXPECT_EQ(shell::read_message("{\"a\":1,\"a\":2}")->at("a"), 2);  // the last one counts
  // The deepest accepted message comes back whole: dump() without an indent writes no spaces, so
  // the bytes can be compared directly.
  EXPECT_EQ(shell::read_message(nested(128))->dump(), nested(128));
}

TEST(ReadMessage, RefusesMoreThanTheSizeLimit) {
  // Two quotes and MAX_MESSAGE_BYTES - 2 letters: exactly the limit, which is still accepted.
  std::string big = "\"" + std::string(shell::MAX_MESSAGE_BYTES - 2, 'a') + "\"";
  EXPECT_TRUE(shell::read_message(big));
  // One more letter inside the quotes keeps the text valid JSON and puts it one byte over, so size
  // is the sole reason left to refuse it.
  big.insert(1, "a");
  ASSERT_FALSE(shell::read_message(big));
  EXPECT_EQ(shell::read_message(big).error().message, "too large");
}

// sniff_id has to work on text that read_message refuses, so many cases here are too deep,
// unfinished or not JSON. Of two ids the last one counts, as it does in read_message, even when it
// is unusable: 1 followed by [2] gives null, not 1.
TEST(SniffId, FindsOnlyAUsableTopLevelId) {
  // One byte over the longest id and exactly at it, to pin the boundary from both sides.
  const std::string long_id(shell::MAX_ID_BYTES + 1, 'x'), short_id(shell::MAX_ID_BYTES, 'x');
  struct Case {
    std::string text;
    // JSON null stands for no usable id. A literal null, true, array or object as the id gives the
    // same result.
    nlohmann::json id;
  } cases[] = {
      {R"({"id":7,"op":"x"})", 7},
      {R"({"op":"x","id":"a"})", "a"},
      {R"({"id":-1.5})", -1.5},
      {"{\"args\":" + nested(HOSTILE) + ",\"id\":9}", 9},     // found past a hostile member
      {"{\"id\":3,\"args\":" + nested(HOSTILE, "[", ""), 3},  // and before text that never ends
      {"{\"id\":" + nested(HOSTILE) + "}", nullptr},          // an id that is itself the attack
      {R"({"id":[1]})", nullptr},
      {R"({"id":{"id":1}})", nullptr},
      {R"({"a":{"id":1}})", nullptr},  // not at the top
      {R"([{"id":1}])", nullptr},
      {R"({"id":true})", nullptr},
      {R"({"id":null})", nullptr},
      {"{\"id\":\"" + long_id + "\"}", nullptr},
      {"{\"id\":\"" + short_id + "\"}", short_id},
      {R"({"id":1,"id":2})", 2},
      {R"({"id":1,"id":[2]})", nullptr},
      {"not json", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::sniff_id(c.text), c.id) << c.text.substr(0, 60);
}

// Handlers that answer with the arguments they were given, so an "ok" answer means the bridge let
// the call through. Every operation in the table gets one, because Bridge::create refuses a
// granted operation that has none.
shell::Handlers answering() {
  shell::Handlers h;
  for (const auto& op : shell::operations())
    h[std::string(op.name)] = [](shell::Call call) { call.reply.ok(call.args); };
  return h;
}

TEST(Bridge, RefusesMessagesOverTheLimitsAndAnswersThemByTheirId) {
  auto bridge =
      shell::Bridge::create(
          shell::AccessRule::resolve({"main", true, "https://quillon.test/*", {"event:default", "window:default"}})
              .value(),
          answering())
          .value();
  // Window, page and view all fit the rule above, so in the cases below it is the limits that
  // refuse, except for window.close, which the granted groups leave out.
  const shell::Caller site{"main", "https://quillon.test/", "https://quillon.test/", "doc"};
  const std::string deep_payload = nested(100'000);
  struct Case {
    // The payload sits inside two objects, the call and its args. One of 120 levels therefore
    // makes 122 in all and passes, while one of 100,000 is refused but still answered by its id,
    // whether the id comes before or after it.
    std::string call;
    nlohmann::json id;
    std::string error;  // empty: answered with the value
  } cases[] = {
      {"{\"id\":" + nested(100'000) + ",\"op\":\"window.title\"}", nullptr, "the call is nested more than 128 deep"},
      {R"({"id":5,"op":"event.emit","args":{"event":"e","payload":)" + deep_payload + "}}", 5,
       "the call is nested more than 128 deep"},
      {R"({"op":"event.emit","args":{"event":"e","payload":)" + deep_payload + R"(},"id":"late"})", "late",
       "the call is nested more than 128 deep"},
      {R"({"id":6,"op":"event.emit","args":{"event":"e","payload":)" + nested(120) + "}}", 6, ""},
      {R"({"id":{"a":1},"op":"window.title"})", nullptr,
       "a call's id must be a number or a string of at most 128 bytes"},
      {R"({"op":"window.title"})", nullptr, "a call's id must be a number or a string of at most 128 bytes"},
      {"{\"id\":\"" + std::string(200, 'x') + "\",\"op\":\"window.title\"}", nullptr,
       "a call's id must be a number or a string of at most 128 bytes"},
      {R"({"id":8,"op":"window.title"} trailing)", 8, "a call must be a JSON object"},
      {R"([8])", nullptr, "a call must be a JSON object"},
      // Refused on arrival or by the rule: the same answer as ever.
      {R"({"id":9,"op":"window.close"})", 9, "\"window.close\" is not allowed for this page"},
  };
  for (const auto& c : cases) {
    int answers = 0;
    nlohmann::json answer;
    // The callback writes to locals that are checked right after handle returns, so the answer has
    // to arrive during the call.
    bridge->handle(site, c.call, [&](std::string text) {
      ++answers;
      answer = nlohmann::json::parse(text);
    });
    const std::string head = c.call.substr(0, 60);
    // The count is what tells silence from an answer with a null id: on a json that is still null,
    // answer["id"] creates an object with a null member, and the next check would pass for the
    // cases that expect null.
    EXPECT_EQ(answers, 1) << head;
    EXPECT_EQ(answer["id"], c.id) << head;
    if (c.error.empty()) {
      EXPECT_EQ(answer["ok"], true) << head << ": " << answer.dump().substr(0, 200);
    } else {
      EXPECT_EQ(answer["ok"], false) << head;
      EXPECT_EQ(answer["error"], c.error) << head;
    }
  }

  // Too large to read at all: answered from the head, where the page API
  // puts the id.
  std::string big = R"({"id":11,"op":"event.emit","args":{"event":"e","payload":")";
  // The payload alone fills the limit, so the text around it takes the call over. It is otherwise
  // well-formed and shallow, which leaves size as the reason for the refusal.
  big += std::string(shell::MAX_MESSAGE_BYTES, 'a') + "\"}}";
  nlohmann::json answer;
  bridge->handle(site, big, [&](std::string text) { answer = nlohmann::json::parse(text); });
  EXPECT_EQ(answer["id"], 11);
  EXPECT_EQ(answer["error"], "the call is too large");
}

// --- The bridge's decisions, with stand-in handlers ---------------------------------

struct Recorder {
  // Operation names in the order their handlers ran. A call the bridge refuses adds nothing, so
  // this shows whether a refusal came before the handler.
  std::vector<std::string> called;
  shell::Handlers handlers() {
    shell::Handlers h;
    for (const auto& op : shell::operations()) {
      h[std::string(op.name)] = [this](shell::Call call) {
        called.push_back(std::string(call.op.name));
        call.reply.ok(call.args);
      };
    }
    return h;
  }
};

// Without a view, the web view reports the same address as the page. An empty view therefore
// cannot be expressed here, while an empty page can, by passing the view explicitly.
shell::Caller caller(std::string window, std::string page, std::string view = "") {
  return {std::move(window), page, view.empty() ? page : view, "doc"};
}

// Returns the parsed answer, or JSON null if none arrived before handle returned. A second answer
// would overwrite the first unnoticed, so tests that care about the number call handle themselves.
nlohmann::json ask(const shell::Bridge& bridge, const shell::Caller& who, const std::string& call) {
  nlohmann::json answer;
  bridge.handle(who, call, [&answer](std::string text) { answer = nlohmann::json::parse(text); });
  return answer;
}

// Both addresses have to pass: a good page_url with a foreign view_url is refused, and so is the
// reverse. Two addresses the rule would grant separately are refused too when their origins
// differ, as with a local page in a view showing the site.
TEST(Bridge, JudgesEveryCallByWindowAndBothAccountsOfThePage) {
  Recorder rec;
  auto bridge = shell::Bridge::create(site_access(), rec.handlers()).value();
  const std::string call = R"({"id":7,"op":"window.title","args":{}})";
  struct Case {
    shell::Caller who;
    bool granted;
  } cases[] = {
      {caller("main", SITE + "/x"), true},
      {caller("main", LOCAL + "/splash.html"), true},
      {caller("other", SITE + "/x"), false},
      {caller("main", "http://localhost:8000/"), false},
      {caller("main", "https://evil.example/"), false},
      // The page says one thing and the web view another: the page moved on.
      {caller("main", SITE + "/x", "https://evil.example/"), false},
      {caller("main", "https://evil.example/", SITE + "/x"), false},
      {caller("main", LOCAL + "/splash.html", SITE + "/"), false},
      // Same origin, another page of it: judged by the caller, granted.
      {caller("main", SITE + "/a", SITE + "/b"), true},
      {caller("main", "", SITE + "/"), false},
  };
  for (const auto& c : cases) {
    const auto answer = ask(*bridge, c.who, call);
    EXPECT_EQ(answer["id"], 7);
    EXPECT_EQ(answer["ok"], c.granted) << c.who.window << " " << c.who.page_url << " " << c.who.view_url;
    // The error is looked up just for refusals: on a const nlohmann::json, operator[] requires the
    // key to exist.
    if (!c.granted) {
      EXPECT_EQ(answer["error"], "\"window.title\" is not allowed for this page");
    }
  }
  // Three of the ten cases are granted, so three entries mean that no refused call reached a
  // handler.
  EXPECT_EQ(rec.called.size(), 3u);
}

// The rule grants the groups of the operations used here, so a refusal comes from the call itself
// and not from the page. Numbers are checked by value as well as type: 0 and 1.5 are no resource
// ids, and 1e300 is no integer.
TEST(Bridge, ChecksArgumentsBeforeAnyHandlerRuns) {
  Recorder rec;
  auto bridge = shell::Bridge::create(site_access(), rec.handlers()).value();
  const auto site = caller("main", SITE + "/");
  struct Case {
    const char* call;
    const char* error;  // null: passes, and the handler sees these arguments
    // Needed in each case without an error, because it is parsed for the comparison below; the
    // refused cases leave it null and never reach that line.
    const char* args = nullptr;
  } cases[] = {
      {R"({"id":1,"op":"path.basename","args":{"path":"/a/b.txt","ext":".txt"}})", nullptr,
       R"({"path":"/a/b.txt","ext":".txt"})"},
      {R"({"id":1,"op":"path.basename","args":{"path":"/a/b.txt","ext":null}})", nullptr, R"({"path":"/a/b.txt"})"},
      {R"({"id":1,"op":"app.name"})", nullptr, "{}"},
      {R"({"id":1,"op":"path.basename","args":{}})", "\"path.basename\": missing argument \"path\""},
      {R"({"id":1,"op":"path.basename","args":{"path":3}})", "\"path.basename\": argument \"path\" must be a string"},
      {R"({"id":1,"op":"image.size","args":{"rid":0}})", "\"image.size\": argument \"rid\" must be a resource id"},
      {R"({"id":1,"op":"image.size","args":{"rid":1.5}})", "\"image.size\": argument \"rid\" must be a resource id"},
      {R"({"id":1,"op":"image.new","args":{"rgba":"","width":1e300,"height":1}})",
       "\"image.new\": argument \"width\" must be an integer"},
      {R"({"id":1,"op":"event.emit","args":{"event":"x","payload":null}})", nullptr, R"({"event":"x","payload":null})"},
      {R"({"id":1,"op":"app.name","args":[1]})", "\"app.name\": the arguments must be an object"},
      {R"({"id":1,"op":"app.name","args":{"x":1}})", "\"app.name\": unexpected argument \"x\""},
      {R"({"id":1,"op":"nope"})", "unknown operation \"nope\""},
      {R"({"id":1})", "a call must name its operation"},
  };
  for (const auto& c : cases) {
    const auto answer = ask(*bridge, site, c.call);
    if (c.error) {
      EXPECT_EQ(answer["error"], c.error) << c.call;
    } else {
      EXPECT_EQ(answer["ok"], true) << c.call << " " << answer.dump();
      // The handler echoes what it received, so this compares the arguments after checking, not
      // the text sent. A null "ext" is gone, a null "payload" is kept, and a call without args
      // arrives with an empty object.
      EXPECT_EQ(answer["value"], nlohmann::json::parse(c.args)) << c.call;
    }
  }
  EXPECT_EQ(ask(*bridge, site, "not json")["error"], "a call must be a JSON object");
  EXPECT_EQ(ask(*bridge, site, "not json")["id"], nullptr);
}

TEST(Bridge, EveryCallIsAnsweredOnceEvenWhenAHandlerDropsIt) {
  shell::Handlers handlers;
  // These handlers return without touching the reply. The page must still get one failed answer
  // with its id, or it would wait forever.
  for (const auto& op : shell::operations()) handlers[std::string(op.name)] = [](shell::Call) {};
  auto bridge = shell::Bridge::create(site_access(), std::move(handlers)).value();
  int answers = 0;
  nlohmann::json last;
  bridge->handle(caller("main", SITE + "/"), R"({"id":"a","op":"app.name"})", [&](std::string text) {
    ++answers;
    last = nlohmann::json::parse(text);
  });
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(last["id"], "a");
  EXPECT_EQ(last["ok"], false);
}

// One rule, one operation and one window, so the page's origin alone decides. The handler just
// echoes its arguments and opens no file.
TEST(Bridge, ReadingTheUsersFilesIsForLocalPagesOnly) {
  Recorder rec;
  auto bridge = shell::Bridge::create(site_access(), rec.handlers()).value();
  const std::string call = R"({"id":3,"op":"image.from_path","args":{"path":"/etc/shadow"}})";
  EXPECT_EQ(ask(*bridge, caller("main", SITE + "/"), call)["error"],
            "\"image.from_path\" is not allowed for this page");
  EXPECT_EQ(ask(*bridge, caller("main", LOCAL + "/index.html"), call)["ok"], true);
  // A single entry: the local page's call ran, and the site's was refused before its handler.
  EXPECT_EQ(rec.called, std::vector<std::string>{"image.from_path"});
}

TEST(Bridge, AGrantedOperationWithoutAHandlerStopsTheStart) {
  // The rule grants operations but the handler map is empty, so create must fail at once instead
  // of leaving the gap to be found by a page's first call.
  auto bridge = shell::Bridge::create(site_access(), {});
  ASSERT_FALSE(bridge);
  EXPECT_NE(bridge.error().message.find("has no handler"), std::string::npos);
  // With no rule, nothing is granted and nothing needs a handler.
  auto none = shell::Bridge::create(shell::AccessRule(), {});
  ASSERT_TRUE(none);
  nlohmann::json answer;
  (*none)->handle(caller("main", SITE + "/"), R"({"id":1,"op":"app.name"})",
                  [&](std::string t) { answer = nlohmann::json::parse(t); });
  EXPECT_EQ(answer["error"], "\"app.name\" is not allowed for this page");
}

}  // namespace

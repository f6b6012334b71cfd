// libFuzzer target for the page bridge's message handling: any text, from
// any kind of caller, gets exactly one answer that is valid JSON, and no
// call reaches an operation unless the access rule grants it to that
// caller. The operations are stand-ins that answer in every way a real one
// may: at once, with an error, never (dropping the call), later, or twice.
//
// The input's first byte picks the caller and how the operation answers;
// the rest is the call's text as the relay hands it over.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/client_config.h"
#include "shell/bridge.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using fuzz::check;

struct CallerKind {
  shell::Caller caller;
  bool granted;
};

// Every kind of caller the engine can report.
const CallerKind CALLERS[] = {
    {{"main", "app://localhost/index.html", "app://localhost/index.html", "d1"}, true},  // local page
    {{"main", "https://quillon.test/a?b#c", "https://quillon.test/", "d2"}, true},       // site page
    {{"main", "https://evil.example/", "https://evil.example/", "d3"}, false},           // other origin
    {{"main", "https://evil.example/frame", "https://quillon.test/", "d4"}, false},      // a frame of another origin
    {{"main", "https://quillon.test/", "https://evil.example/", "d5"}, false},           // navigated away meanwhile
    {{"other", "https://quillon.test/", "https://quillon.test/", "d6"}, false},          // another window
    {{"main", "http://quillon.test/", "http://quillon.test/", "d7"}, false},  // the site's host, not its origin
    {{"main", "", "", ""}, false},                                            // nothing known
    // Both granted, but not the same page: a call that crossed a navigation
    // between the local pages and the site, either way.
    {{"main", "app://localhost/index.html", "https://quillon.test/", "d8"}, false},
    {{"main", "https://quillon.test/", "app://localhost/splash.html", "d9"}, false},
};
constexpr std::size_t CALLER_KINDS = sizeof CALLERS / sizeof CALLERS[0];

enum class Way { Ok, Fail, Drop, Later, Twice };

struct State {
  Way way = Way::Ok;
  int reached = 0;
  std::vector<shell::Call> later;
};
State state;

shell::Handlers stand_in_handlers(const shell::AccessRule& rule) {
  shell::Handlers handlers;
  for (const auto& [name, grant] : rule.get()->grants()) {
    handlers[name] = [](shell::Call call) {
      ++state.reached;
      check(call.args.is_object());
      for (const auto& p : call.op.params) {
        if (!p.optional) check(call.args.contains(p.name));
      }
      switch (state.way) {
        case Way::Ok:
          call.reply.ok(call.args);
          break;
        case Way::Fail:
          call.reply.fail("refused by the stand-in");
          break;
        case Way::Drop:
          break;
        case Way::Later:
          state.later.push_back(std::move(call));
          break;
        case Way::Twice:
          call.reply.ok(true);
          call.reply.fail("a second answer");
          break;
      }
    };
  }
  return handlers;
}

const shell::Bridge& bridge() {
  static const auto rule =
      shell::AccessRule::resolve({"main",
                                  true,
                                  "https://quillon.test/*",
                                  {quillon::PAGE_PERMISSIONS.begin(), quillon::PAGE_PERMISSIONS.end()}})
          .value();
  static const auto bridge = shell::Bridge::create(rule, stand_in_handlers(rule)).value();
  return *bridge;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const CallerKind& kind = CALLERS[data[0] % CALLER_KINDS];
  state.way = Way(data[0] / CALLER_KINDS % 5);
  state.reached = 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::vector<std::string> answers;
  bridge().handle(kind.caller, text, [&answers](std::string json) { answers.push_back(std::move(json)); });
  state.later.clear();  // answered now, as a call dropped late is

  check(answers.size() == 1);
  check(state.reached <= 1);
  if (!kind.granted) check(state.reached == 0);

  const auto answer = shell::Json::parse(answers.front(), nullptr, false);
  check(answer.is_object() && answer.size() == 3);
  check(answer.contains("id") && answer.contains("ok") && answer["ok"].is_boolean());
  if (answer["ok"]) {
    check(state.reached == 1 && answer.contains("value"));
  } else {
    check(answer.contains("error") && answer["error"].is_string() && !answer["error"].empty());
  }
  // The answer names the call it answers, or no call at all. (Of text that
  // is not a whole call, an id read before the text went wrong may be
  // answered.)
  const auto& id = answer["id"];
  check(id.is_null() || id.is_number() || id.is_string());
  const auto call = shell::Json::parse(text, nullptr, false);
  if (!id.is_null() && !call.is_discarded()) check(call.is_object() && call.contains("id") && call["id"] == id);
  return 0;
}

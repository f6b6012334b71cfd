// libFuzzer target for the strict JSON reader: whatever text arrives, it
// answers with a document or an error, never more than it should accept and
// never less, and what it accepts reads back through its accessors.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "shell/strict_json.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using fuzz::check;

// The deepest nesting of arrays and objects, without recursion.
int depth_of(const nlohmann::json& root) {
  int deepest = 0;
  std::vector<std::pair<const nlohmann::json*, int>> todo{{&root, 0}};
  while (!todo.empty()) {
    auto [value, depth] = todo.back();
    todo.pop_back();
    if (!value->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const auto& child : *value) todo.emplace_back(&child, depth + 1);
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = shell::StrictJson::parse(text);

  // The reference: nlohmann's own strict reading of the same bytes, which
  // the reader narrows by three rules of its own.
  const auto reference = nlohmann::json::parse(text.begin(), text.end(), nullptr, false, false);
  const bool bom = text.starts_with("\xEF\xBB\xBF");
  const bool nul = text.find('\0') != std::string_view::npos;
  const bool expected =
      !reference.is_discarded() && !bom && !nul && depth_of(reference) <= shell::StrictJson::MAX_DEPTH;
  check(parsed.ok() == expected);
  if (!parsed.ok()) {
    check(!parsed.error().message.empty());
    return 0;
  }

  const shell::StrictJson& root = *parsed;
  using Kind = shell::StrictJson::Kind;
  const Kind kind = root.kind();
  check((kind == Kind::Object) == reference.is_object());
  check((kind == Kind::String) == reference.is_string());
  check((kind == Kind::Array) == reference.is_array());
  if (kind == Kind::String) check(root.string() == reference.get<std::string>());
  if (kind != Kind::String) check(!root.string());
  if (kind != Kind::Object) check(!root.member("a"));
  if (kind == Kind::Object) {
    for (const auto& [name, value] : reference.items()) {
      const auto member = root.member(name);
      check(member.has_value());
      check((member->kind() == Kind::String) == value.is_string());
      if (value.is_string()) check(member->string() == value.get<std::string>());
    }
    // A member outlives the document handle it came from.
    std::optional<shell::StrictJson> kept;
    {
      const auto again = shell::StrictJson::parse(text);
      check(again.ok());
      if (!reference.empty()) kept = again->member(reference.items().begin().key());
    }
    if (kept) kept->kind();
  }

  // What it accepted, written out again, is accepted again.
  const std::string dumped = reference.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  check(shell::StrictJson::parse(dumped).ok());
  return 0;
}

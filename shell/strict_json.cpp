#include "shell/strict_json.h"

#include <nlohmann/json.hpp>

namespace shell {

// nlohmann::json's noexcept move checks its invariant with a call that is
// not declared noexcept, which clang-tidy takes for a throw; it cannot throw.
struct StrictJson::Document {  // NOLINT(bugprone-exception-escape)
  nlohmann::json root;
};

namespace {

const nlohmann::json& as_value(const void* value) { return *static_cast<const nlohmann::json*>(value); }

// Counts brackets outside strings. Exact for well-formed text; for other text
// the parser fails anyway, so an early "too deep" changes only the message.
bool nested_at_most(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

Result<StrictJson> StrictJson::parse(std::string_view text) {
  // nlohmann skips a UTF-8 byte-order mark; JSON text may not begin with one.
  if (text.starts_with("\xEF\xBB\xBF")) return make_error("byte-order mark before the document");
  // nlohmann takes a NUL byte for the end of the input and would accept
  // whatever follows it; JSON text never holds one, not even in a string.
  if (text.find('\0') != std::string_view::npos) return make_error("NUL byte in the text");
  if (!nested_at_most(text, MAX_DEPTH)) return make_error("document nested too deeply");
  auto document = std::make_shared<Document>();
  // Strict: the whole input must be one value (white space around it aside),
  // no comments; errors come back as a discarded value, never as exceptions.
  document->root = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                                         /*ignore_comments=*/false);
  if (document->root.is_discarded()) return make_error("not one JSON document");
  const void* root = &document->root;
  return StrictJson(std::move(document), root);
}

StrictJson::Kind StrictJson::kind() const {
  switch (as_value(value_).type()) {
    case nlohmann::json::value_t::null:
      return Kind::Null;
    case nlohmann::json::value_t::boolean:
      return Kind::Boolean;
    case nlohmann::json::value_t::string:
      return Kind::String;
    case nlohmann::json::value_t::array:
      return Kind::Array;
    case nlohmann::json::value_t::object:
      return Kind::Object;
    default:
      return Kind::Number;  // integer, unsigned and float; a parse never yields the rest
  }
}

std::optional<StrictJson> StrictJson::member(std::string_view name) const {
  const auto& value = as_value(value_);
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find(name);
  if (it == value.end()) return std::nullopt;
  return StrictJson(document_, &*it);
}

std::optional<std::string> StrictJson::string() const {
  const auto& value = as_value(value_);
  if (!value.is_string()) return std::nullopt;
  return value.get_ref<const std::string&>();
}

}  // namespace shell

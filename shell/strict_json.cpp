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

using Json = nlohmann::json;

// Builds the tree from the parser's events, which come without recursion
// however deep the text nests; the tree stops growing at the depth limit, so
// no deep value ever exists to be copied, printed or destroyed. Where an
// object names a member twice, the last one counts, as with nlohmann's own
// reader.
class LimitedBuilder {
 public:
  LimitedBuilder(Json& root, int max_depth) : root_(root), max_depth_(max_depth) {}
  bool too_deep = false;

  bool null() { return add(nullptr) != nullptr; }
  bool boolean(bool v) { return add(v) != nullptr; }
  bool number_integer(Json::number_integer_t v) { return add(v) != nullptr; }
  bool number_unsigned(Json::number_unsigned_t v) { return add(v) != nullptr; }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return add(v) != nullptr; }
  bool string(Json::string_t& v) { return add(std::move(v)) != nullptr; }
  bool binary(Json::binary_t&) { return false; }  // not in JSON text
  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(Json::string_t& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

 private:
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
    if (open_.size() >= std::size_t(max_depth_)) {
      too_deep = true;
      return false;
    }
    // A pointer into the parent stays valid: nothing is added to the parent
    // while this child is open.
    open_.push_back(add(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  int max_depth_;
  std::vector<Json*> open_;
  Json::string_t key_;
};

}  // namespace

Result<nlohmann::json> read_strict_json(std::string_view text, int max_depth) {
  // The reader takes a NUL byte for the end of the text and would accept
  // whatever follows it, and it skips a leading byte-order mark; JSON text
  // holds neither, not even in a string.
  if (text.find('\0') != std::string_view::npos || text.starts_with("\xEF\xBB\xBF")) {
    return make_error(std::string(NOT_JSON_TEXT));
  }
  Json root;
  LimitedBuilder builder(root, max_depth);
  // Strict: one value and white space around it, no comments; anything
  // after the value fails.
  const bool read = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true, false);
  if (builder.too_deep) return make_error("nested more than " + std::to_string(max_depth) + " deep");
  if (!read) return make_error(std::string(NOT_JSON_TEXT));
  return root;
}

Result<StrictJson> StrictJson::parse(std::string_view text) {
  auto read = read_strict_json(text, MAX_DEPTH);
  if (!read) return read.error();
  auto document = std::make_shared<Document>();
  document->root = std::move(read).value();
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

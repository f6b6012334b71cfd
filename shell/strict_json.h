// A strict JSON reader (RFC 8259): one document, white space around it and
// nothing else. A leading byte-order mark is not white space and fails, and so
// does anything after the document. Where an object names a member more than
// once, the last occurrence counts.
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell {

// The error of a text that is not one JSON document.
inline constexpr std::string_view NOT_JSON_TEXT = "not JSON";

// The strict reading into nlohmann's own tree, for code that works in it
// (the page bridge's messages). Arrays and objects nested deeper than
// `max_depth` fail the text ("nested more than N deep"), and no part of the
// tree beyond that depth is ever built, so nothing recursive meets one;
// every other refusal is NOT_JSON_TEXT.
Result<nlohmann::json> read_strict_json(std::string_view text, int max_depth);

class StrictJson {
 public:
  enum class Kind { Null, Boolean, Number, String, Array, Object };

  // Documents nested deeper than this many arrays and objects are refused,
  // which keeps a hostile document from exhausting memory or the stack.
  static constexpr int MAX_DEPTH = 128;

  // read_strict_json() at MAX_DEPTH.
  static Result<StrictJson> parse(std::string_view text);

  Kind kind() const;
  // The member of that name of an object; nothing for other kinds.
  std::optional<StrictJson> member(std::string_view name) const;
  // The text of a string; nothing for other kinds.
  std::optional<std::string> string() const;

 private:
  struct Document;
  StrictJson(std::shared_ptr<const Document> document, const void* value)
      : document_(std::move(document)), value_(value) {}

  std::shared_ptr<const Document> document_;  // keeps the tree alive
  const void* value_;                         // one value inside it
};

}  // namespace shell

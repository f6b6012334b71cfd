// A strict JSON reader (RFC 8259): one document, white space around it and
// nothing else. A leading byte-order mark is not white space and fails, and so
// does anything after the document. Where an object names a member more than
// once, the last occurrence counts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell {

class StrictJson {
 public:
  enum class Kind { Null, Boolean, Number, String, Array, Object };

  // Documents nested deeper than this many arrays and objects are refused,
  // which keeps a hostile document from exhausting memory or the stack.
  static constexpr int MAX_DEPTH = 128;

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

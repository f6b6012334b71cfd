// The page bridge's operations: every host operation a page can name,
// granted or not, with its group, whether the group's default permission set
// holds it, and the arguments it takes. The one table the access rule is
// resolved against (shell/access.cpp), the bridge judges calls by
// (shell/bridge.h) and the tests count.
#pragma once

#include <string_view>
#include <vector>

namespace shell {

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

const std::vector<Operation>& operations();
const Operation* find_operation(std::string_view name);

}  // namespace shell

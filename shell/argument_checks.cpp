/*
 * Validates a call's JSON arguments in two passes and tidies them in place. Unknown names are
 * refused first, then the parameters are walked in their declared order for missing or mistyped
 * values. The first problem found ends the check and becomes the message. Numbers are judged by
 * value, not by how the JSON spelled them.
 */
#include "shell/argument_checks.h"

#include <cmath>
#include <cstdint>

namespace shell {
namespace {

using Json = nlohmann::json;

std::string_view type_name(ArgType type) {
  switch (type) {
    case ArgType::String:
      return "a string";
    case ArgType::Integer:
      return "an integer";
    case ArgType::Number:
      return "a number";
    case ArgType::Boolean:
      return "a boolean";
    case ArgType::Object:
      return "an object";
    case ArgType::Array:
      return "an array";
    case ArgType::Resource:
      return "a resource id";
    case ArgType::Any:
      return "any value";
  }
  return "";
}

// This is 2^53 - 1: up to here a double holds each whole number exactly, while 2^53 + 1 would
// round to 2^53.
constexpr double MAX_SAFE_INTEGER = 9007199254740991.0;

bool integral(const Json& v) {
  if (v.is_number_integer()) {
    // Unsigned values also count as integers in this library, so they are read as unsigned: 2^64 -
    // 1 taken as signed would become -1 and pass.
    return v.is_number_unsigned() ? v.get<std::uint64_t>() <= std::uint64_t(MAX_SAFE_INTEGER)
                                  : std::fabs(double(v.get<std::int64_t>())) <= MAX_SAFE_INTEGER;
  }
  if (!v.is_number_float()) return false;
  const double d = v.get<double>();
  // Accepts 3.0 and 1e3 as integers but not 3.5.
  return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= MAX_SAFE_INTEGER;
}

bool has_type(const Json& v, ArgType type) {
  switch (type) {
    case ArgType::String:
      return v.is_string();
    case ArgType::Integer:
      return integral(v);
    case ArgType::Number:
      return v.is_number() && (!v.is_number_float() || std::isfinite(v.get<double>()));
    case ArgType::Boolean:
      return v.is_boolean();
    case ArgType::Object:
      return v.is_object();
    case ArgType::Array:
      return v.is_array();
    case ArgType::Resource:
      // Ids start at 1; integral() has already bounded the value, so the conversion is exact.
      return integral(v) && v.get<double>() >= 1;
    case ArgType::Any:
      return true;
  }
  return false;
}

}  // namespace

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string check_args(const Operation& op, nlohmann::json& args) {
  if (args.is_null()) args = Json::object();
  if (!args.is_object()) return in_quotes(op.name) + ": the arguments must be an object";
  for (auto it = args.begin(); it != args.end(); ++it) {
    bool known = false;
    for (const auto& p : op.params) known = known || p.name == it.key();
    if (!known) return in_quotes(op.name) + ": unexpected argument " + in_quotes(it.key());
  }
  for (const auto& p : op.params) {
    auto it = args.find(p.name);
    // Null means "not given", except for Any, where null is itself a value and stays for the
    // handler.
    const bool absent = it == args.end() || (it->is_null() && p.type != ArgType::Any);
    if (absent) {
      if (!p.optional) return in_quotes(op.name) + ": missing argument " + in_quotes(p.name);
      // The loop walks op.params, so erasing from args does not disturb it.
      if (it != args.end()) args.erase(it);
      continue;
    }
    if (!has_type(*it, p.type)) {
      return in_quotes(op.name) + ": argument " + in_quotes(p.name) + " must be " + std::string(type_name(p.type));
    }
  }
  return {};
}

}  // namespace shell

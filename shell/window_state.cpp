#include "shell/window_state.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "shell/strict_json.h"
#include "shell/zoom.h"

namespace shell {
namespace {

using Json = nlohmann::json;

// One flat object: anything nested is not ours.
constexpr int MAX_DEPTH = 1;

Result<int> side(const Json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end()) return make_error(std::string("no ") + name);
  if (!it->is_number_integer()) return make_error(std::string(name) + " is not a whole number");
  const auto value = it->get<long long>();
  if (value < 1 || value > WINDOW_STATE_MAX_SIDE) {
    return make_error(std::string(name) + " " + std::to_string(value) + " is no window's");
  }
  return int(value);
}

}  // namespace

Result<std::string> window_state_file_name(std::string_view name) {
  const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
  if (!plain) return make_error("a remembered window's name is a plain lower-case word: \"" + std::string(name) + "\"");
  return std::string(name) + "-window.json";
}

WindowState initial_window_state(const WindowSpec& spec) { return {{spec.width, spec.height}, false, 1.0}; }

Result<WindowState> read_window_state(std::string_view text, const WindowSpec& spec) {
  if (text.size() > WINDOW_STATE_MAX_BYTES) return make_error("longer than any window state");
  auto read = read_strict_json(text, MAX_DEPTH);
  if (!read) return read.error();
  const Json& object = *read;
  if (!object.is_object()) return make_error("not an object");
  auto width = side(object, "width");
  if (!width) return width.error();
  auto height = side(object, "height");
  if (!height) return height.error();
  const auto maximised = object.find("maximised");
  if (maximised == object.end() || !maximised->is_boolean()) return make_error("maximised is not true or false");
  const auto zoom = object.find("zoom");
  // JSON has no infinities, so a number is finite; a zoom of nothing or
  // less is no zoom at all.
  if (zoom == object.end() || !zoom->is_number() || zoom->get<double>() <= 0) {
    return make_error("zoom is not a positive number");
  }
  // Members of a later version's are left to it.
  return WindowState{{std::max(*width, spec.min_width), std::max(*height, spec.min_height)},
                     maximised->get<bool>(),
                     std::clamp(zoom->get<double>(), ZOOM_MIN, ZOOM_MAX)};
}

std::string write_window_state(const WindowState& state) {
  return Json{{"width", state.size.width},
              {"height", state.size.height},
              {"maximised", state.maximised},
              {"zoom", state.zoom}}
             .dump() +
         "\n";
}

WindowSpec with_window_state(WindowSpec spec, const WindowState& state) {
  spec.width = state.size.width;
  spec.height = state.size.height;
  return spec;
}

}  // namespace shell

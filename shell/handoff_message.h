// The message a second launch hands to the running copy over the rendezvous
// socket. Other copies of the client speak it, so its form is fixed:
//
//   working directory, NUL NUL, arguments joined by single NULs
//
// all UTF-8, with no length prefix and no terminator: the sender closing the
// connection ends it. Pure functions, so they can be tested and fuzzed alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct HandoffMessage {
  std::string cwd;
  std::vector<std::string> args;

  bool operator==(const HandoffMessage&) const = default;
};

// The message a launch sends. A directory that is not valid UTF-8 is sent
// as empty (it could not be used anyway); arguments that are not valid UTF-8
// are repaired with U+FFFD so that the message stays valid and still
// activates the running copy, keeping every argument in its place.
std::string encode_handoff(std::string_view cwd, const std::vector<std::string>& args);

// What the running copy takes from the bytes of one connection, or nothing
// if they are not valid UTF-8. Text without a NUL pair gives an empty
// directory and one empty argument, as does an empty connection.
std::optional<HandoffMessage> decode_handoff(std::string_view bytes);

}  // namespace shell

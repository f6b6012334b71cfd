// libFuzzer target for the handoff message: whatever bytes a local program
// sends, the listener's reading of them must be total and exact, and what a
// launch sends must always read back as what it meant.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/handoff_message.h"
#include "shell/utf8.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using fuzz::check;

constexpr std::string_view NUL_PAIR{"\0\0", 2};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool valid = shell::is_valid_utf8(bytes);

  // The listener: only valid UTF-8 is taken, and then nothing is lost.
  const auto message = shell::decode_handoff(bytes);
  check(message.has_value() == valid);
  if (message) {
    check(!message->args.empty());
    if (bytes.find(NUL_PAIR) != std::string_view::npos) {
      check(message->cwd.find(NUL_PAIR) == std::string::npos);
      check(shell::encode_handoff(message->cwd, message->args) == bytes);
    } else {
      check(message->cwd.empty() && message->args == std::vector<std::string>{""});
    }
  }

  // Repair gives valid text and leaves valid text alone.
  const std::string repaired = shell::to_valid_utf8(bytes);
  check(shell::is_valid_utf8(repaired));
  check(!valid || repaired == bytes);

  // A launch: the bytes split at NULs as a directory and arguments, which
  // can hold anything but NUL.
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const auto nul = bytes.find('\0', start);
    pieces.emplace_back(bytes.substr(start, nul == std::string_view::npos ? nul : nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  const std::string cwd = pieces.front();
  const std::vector<std::string> args(pieces.begin() + 1, pieces.end());
  const std::string sent = shell::encode_handoff(cwd, args);
  const auto received = shell::decode_handoff(sent);
  check(received.has_value());
  check(received->cwd == (shell::is_valid_utf8(cwd) ? cwd : std::string()));
  std::vector<std::string> expected;
  for (const auto& a : args) expected.push_back(shell::to_valid_utf8(a));
  if (expected.empty()) expected.emplace_back();
  check(received->args == expected);
  return 0;
}

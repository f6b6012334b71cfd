#include "shell/local_content.h"

namespace shell {
namespace {

constexpr std::string_view SCHEME = LOCAL_SCHEME, HOST = LOCAL_HOST;
// The origin is written out so that it can be a constant; it says what its
// parts say.
static_assert(LOCAL_ORIGIN.size() == SCHEME.size() + 3 + HOST.size() && LOCAL_ORIGIN.starts_with(SCHEME) &&
              LOCAL_ORIGIN.substr(SCHEME.size(), 3) == "://" && LOCAL_ORIGIN.ends_with(HOST));

}  // namespace

std::string application_origin() { return std::string(LOCAL_ORIGIN); }

}  // namespace shell

// Local content: the pages built into the client, which the platform serves
// under an origin of its own (its scheme and host), never from the network.
#pragma once

#include <string>
#include <string_view>

namespace shell {

inline constexpr const char* LOCAL_SCHEME = "app";
inline constexpr const char* LOCAL_HOST = "localhost";
// The application origin, under which local pages load: the two above.
inline constexpr std::string_view LOCAL_ORIGIN = "app://localhost";

// The application origin, as the access rule takes it.
std::string application_origin();

}  // namespace shell

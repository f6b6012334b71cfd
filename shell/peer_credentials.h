// Backend contract (shell/backend_contract.cmake): a backend defines what this header declares.
// Who is at the other end of a connected Unix-domain socket. Each platform
// has its own call for this (SO_PEERCRED on Linux, getpeereid on macOS), so
// the backend folder implements it.
#pragma once

#include <sys/types.h>

#include <optional>

namespace shell {

// The effective user id of the peer of the connected socket `fd`: for the
// connecting side, the process that called listen(); for the accepting side,
// the process that called connect(). Nothing if the system cannot say.
std::optional<uid_t> peer_uid(int fd);

}  // namespace shell

#include "shell/peer_credentials.h"

#include <sys/socket.h>

namespace shell {

std::optional<uid_t> peer_uid(int fd) {
  // Linux records the peer's credentials when the connection is made (the
  // listener's at listen(), the connector's at connect()), so they cannot
  // be changed afterwards by the peer.
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
    return std::nullopt;
  }
  return cred.uid;
}

}  // namespace shell

#include <csignal>

#include "app/client.h"

int main() {
  // Writing to a closed connection must be an error, not the end of us.
  std::signal(SIGPIPE, SIG_IGN);
  quillon::run();
}

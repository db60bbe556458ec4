// Placeholder until the store lands.
#include <cstdio>

#include "cli/commands.h"

namespace ovk::cli {

int listCmd(const Args&) {
  std::fputs("Error: not available in this build\n", stderr);
  return 1;
}

}  // namespace ovk::cli

// Placeholder until the command is built.
#include <cstdio>

#include "cli/commands.h"

namespace ovk::cli {

int tuiCmd(const Args&) {
  std::fputs("Error: the tui command is not available in this build\n", stderr);
  return 1;
}

}  // namespace ovk::cli

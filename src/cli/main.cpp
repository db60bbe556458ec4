// Entry point: looks only at the first argument and hands the rest to one command.
#include <string>
#include <vector>

#include "cli/dispatch.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return ovk::cli::dispatch(args);
}

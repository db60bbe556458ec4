// Entry point: looks only at the first argument and hands the rest to one command.
#include "cli/dispatch.h"
#include "cli/platform.h"

int main(int argc, char** argv) {
  return ovk::cli::dispatch(ovk::cli::platform::startProcess(argc, argv));
}

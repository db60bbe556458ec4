#pragma once
#include <string>
#include <vector>

namespace ovk::cli {

// Runs the command named by args[0] (commands.h); returns the exit status.
int dispatch(const std::vector<std::string>& args);

}  // namespace ovk::cli

#pragma once
#include <string>
#include <vector>

namespace ovk::cli {

// The usage text, without its final line end.
std::string usageText();
// Runs the command named by args[0]; returns the exit status.
int dispatch(const std::vector<std::string>& args);

}  // namespace ovk::cli

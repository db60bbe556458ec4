#pragma once
// The commands of the executable. Each takes the arguments after its command word and
// returns the process exit status (or ends the process itself).
#include <string>
#include <vector>

namespace ovk::cli {

using Args = std::vector<std::string>;

int listCmd(const Args& args);
int showCmd(const Args& args);
int serveCmd(const Args& args);
int cloudCmd(const Args& args);
int tuiCmd(const Args& args);

}  // namespace ovk::cli

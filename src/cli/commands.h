#pragma once
// The commands of the executable. Each takes the arguments after its command word and
// returns the process exit status (or ends the process itself).
#include <string>
#include <vector>

namespace ovk::cli {

using Args = std::vector<std::string>;

int listCmd(const Args& args);
int showCmd(const Args& args);
int exportCmd(const Args& args);
int diffCmd(const Args& args);
int reportCmd(const Args& args);
int serveCmd(const Args& args);
int cloudCmd(const Args& args);
int tuiCmd(const Args& args);
// Hidden, for the shell completions: `__complete projects|runs [--logdir D] [--project P]`
// prints project names, or the full identifiers of the runs of P (of every project without
// it), one per line. Only reads: a missing log directory prints nothing and is not created.
int completeCmd(const Args& args);

}  // namespace ovk::cli

#pragma once
// The commands of the executable and the one table that both dispatches to them and lists
// them in the usage text. A new command is its function and one row in commands.cpp.
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"

namespace ovk::cli {

// Each command takes the arguments after its command word and returns the exit status.
int listCmd(const Args& args);
int showCmd(const Args& args);
int exportCmd(const Args& args);
int diffCmd(const Args& args);
int reportCmd(const Args& args);
int importanceCmd(const Args& args);
int serveCmd(const Args& args);
int cloudCmd(const Args& args);
int tuiCmd(const Args& args);
// Hidden, for the shell completions: `__complete projects|runs [--logdir D] [--project P]`
// prints project names, or the full identifiers of the runs of P (of every project without
// it), one per line. Only reads: a missing log directory prints nothing and is not created.
int completeCmd(const Args& args);

// One row of the command table.
struct Command {
  std::string_view name;     // the word the usage text lists; offered for a mistyped word
  std::string_view summary;  // its line in the usage text; "" hides the command (never offered)
  int (*run)(const Args& args);
  std::string_view alias = "";     // another word for it, offered too
  std::string_view accepted = "";  // a slip taken for it, never offered
};
// A row whose `run` is kOrvikProgram is handed to the external orvik program with the whole
// command line, command word included.
inline constexpr int (*kOrvikProgram)(const Args&) = nullptr;

// The command `word` names (name, alias or accepted slip); nullptr when none does.
const Command* findCommand(std::string_view word);
// The usage text, without its final line end: the commands in the table's order.
std::string usageText();

// What a command prints for a command line it does not take, each on standard error with
// the exit status returned:
// - the option list for help (0), or the message and the option list (2);
int printOptionStop(const OptionStop& stop);
// - "unexpected argument 'ARG'", with the hint in parentheses when there is one (2).
int unexpectedArgument(const std::string& arg, const std::string& hint = "");
// - the first of `rest`, the arguments `args` left after its options, as unexpected, with
//   the command hint for the options before it (2).
int unexpectedAfterOptions(const Args& args, const Args& rest);
// The offered command word nearest to `word` (a typo of at most two letters), or "".
std::string nearestCommand(std::string_view word);
// When `word` is an offered command word, the hint for options given before it
// ("ovk --logdir x ls"): "did you mean: ovk WORD OPTIONS?"; "" otherwise.
std::string commandHint(const std::string& word, const std::vector<std::string>& options);

}  // namespace ovk::cli

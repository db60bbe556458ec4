#pragma once
// Command option sets: one or two dashes, "=value" or the next argument, flags only in
// the joined form (--open=false), parsing stops at the first positional argument or "--".
// Errors print the message and the option list to standard error and end with status 2;
// -h / -help print the option list and end with status 0.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovk::cli {

class OptionSet {
 public:
  explicit OptionSet(std::string name) : name_(std::move(name)) {}

  // Registers options; the pointers must outlive parse(). `def` is shown in the list when
  // not empty/zero and is stored into *target right away.
  void text(std::string name, std::string* target, std::string def, std::string usage);
  // An option that may be given several times; each value is appended, in order.
  void texts(std::string name, std::vector<std::string>* target, std::string usage);
  void integer(std::string name, int64_t* target, int64_t def, std::string usage);
  void flag(std::string name, bool* target, bool def, std::string usage);

  // Parses args; on error or help it prints and exits the process (status 2 or 0).
  // Returns the remaining (positional) arguments.
  std::vector<std::string> parse(const std::vector<std::string>& args);

  // Same as parse but returns instead of exiting: the exit status is put in *exitStatus
  // (-1 when parsing succeeded) and the output appended to *err. Used by tests.
  std::vector<std::string> parseNoExit(const std::vector<std::string>& args, int* exitStatus, std::string* err);

  // "Usage of NAME:" followed by one entry per option in ascending name order.
  std::string usage() const;
  const std::string& name() const { return name_; }

 private:
  enum class Kind { Text, TextList, Int, Flag };
  struct Opt {
    std::string name;
    Kind kind;
    void* target;
    std::string defText;
    std::string usage;
  };
  const Opt* find(std::string_view name) const;
  std::string name_;
  std::vector<Opt> opts_;
};

// A positional argument a command does not take: "unexpected argument 'ARG'", with the
// hint in parentheses when there is one, on standard error; the exit status (2).
int unexpectedArgument(const std::string& arg, const std::string& hint = "");
// The command name nearest to `word` (a typo of at most two letters), or "" when none is.
std::string nearestCommand(std::string_view word);
// When `word` names a command, the hint for options given before it ("ovk --logdir x ls"):
// "did you mean: ovk WORD OPTIONS?"; "" otherwise.
std::string commandHint(const std::string& word, const std::vector<std::string>& options);

// Run identifiers may stand before or after the options: "--logdir" takes the next
// argument along, any other dash argument is an option, everything else is positional.
void splitArgs(const std::vector<std::string>& args, std::vector<std::string>& options,
               std::vector<std::string>& positional);

}  // namespace ovk::cli

#pragma once
// Command option sets. The rules, in the order parse() applies them:
//   - an option is one or two dashes and its name; parsing stops at the first argument that
//     is not one (a positional argument, or "-" alone) and after "--", which is consumed;
//   - a value is joined ("--port=80") or the next argument ("--port 80"); a flag takes a
//     value only in the joined form ("--open=false"), so the next argument stays positional;
//   - a text option given twice keeps the last value, a list option keeps every value;
//   - -h / -help (of any dash count) asks for the option list unless an option has that name.
// parse() never prints and never ends the process: it returns the positional arguments or
// why it stopped, and the command decides what to print and its exit status.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ovk::cli {

using Args = std::vector<std::string>;

// Where an option's value goes: a text, a list of texts (the option may be repeated), an
// integer, or a flag.
using OptionTarget = std::variant<std::string*, std::vector<std::string>*, int64_t*, bool*>;

// Why parse() stopped before the positional arguments.
struct OptionStop {
  bool help = false;     // -h / -help: the option list was asked for
  std::string message;   // what is wrong with the command line; "" for help
  std::string usage;     // the option list, as OptionSet::usage() writes it
  // The message (when there is one) and the option list, as a command prints them.
  std::string text() const { return help ? usage : message + "\n" + usage; }
};
template <class T>
using Parsed = std::expected<T, OptionStop>;

class OptionSet {
 public:
  explicit OptionSet(std::string name) : name_(std::move(name)) {}

  // Registers options; the targets must outlive parse(). The default is stored into the
  // target right away and shown in the option list when not empty, zero or false.
  void text(std::string name, std::string* target, std::string def, std::string usage);
  void texts(std::string name, std::vector<std::string>* target, std::string usage);
  void integer(std::string name, int64_t* target, int64_t def, std::string usage);
  void flag(std::string name, bool* target, bool def, std::string usage);

  // Parses the options at the front of `args` into their targets; the arguments after them.
  Parsed<Args> parse(const Args& args) const;
  // Options may also stand between and after the positional arguments: parses again after
  // each one. All the positional arguments, in order.
  Parsed<Args> parseAll(const Args& args) const;
  // Sorts `args` into options and positional arguments without parsing, so that positional
  // arguments may stand anywhere: an option of this set that takes a value, written with two
  // dashes and no "=", takes the next argument along; any other dash argument is an option.
  struct Split {
    Args options, positional;
  };
  Split split(const Args& args) const;

  // "Usage of NAME:" followed by one entry per option in ascending name order.
  std::string usage() const;
  const std::string& name() const { return name_; }

 private:
  struct Option {
    std::string name;
    OptionTarget target;
    std::string defText;
    std::string usage;
    bool takesValue() const { return !std::holds_alternative<bool*>(target); }
  };
  const Option* find(std::string_view name) const;
  // Stores one value into the option's target (no value: a flag without "=", stored as
  // true); the message when the value is malformed.
  std::expected<void, std::string> store(const Option& o, const std::optional<std::string>& value) const;
  OptionStop invalid(std::string message) const { return {false, std::move(message), usage()}; }

  std::string name_;
  std::vector<Option> options_;
};

}  // namespace ovk::cli

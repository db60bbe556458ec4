/*
 * Registers typed options and reads command lines against them. Registration writes the default
 * into the caller's variable and keeps its address, so that variable must live as long as parsing
 * goes on. Parsing finds an option by name and converts its text according to the type of that
 * address. One form of parsing stops at the first word that is not an option, another continues
 * past such words, and split merely sorts words into two lists without storing values.
 */
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include <fmt/format.h>

namespace ovk::cli {

namespace {

// Joins several lambdas into one callable, so that std::visit picks the one that fits the pointer
// type held by the option. A pointer type without a lambda fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Only these exact spellings count, so "yes" and "tRUE" are refused; `*out` is left alone when
// nothing matches.
bool parseBool(std::string_view s, bool* out) {
  static const char* yes[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* no[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (auto y : yes)
    if (s == y) return *out = true, true;
  for (auto n : no)
    if (s == n) return *out = false, true;
  return false;
}

// Integer text as the usual number literal forms: optional sign, then decimal or a
// 0x/0o/0b prefix; "parse error" or "value out of range" on failure.
bool parseInt(std::string_view s, int64_t* out, std::string* why) {
  *why = "parse error";
  std::string_view t = s;
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  // A prefix counts only when something follows it: "0x" alone stays decimal and fails at the "x".
  // A leading zero has no meaning of its own, so "010" is ten.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) base = 16, t.remove_prefix(2);
  else if (t.size() > 2 && t[0] == '0' && (t[1] == 'o' || t[1] == 'O')) base = 8, t.remove_prefix(2);
  else if (t.size() > 2 && t[0] == '0' && (t[1] == 'b' || t[1] == 'B')) base = 2, t.remove_prefix(2);
  if (t.empty()) return false;
  uint64_t v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, base);
  if (r.ec == std::errc::result_out_of_range) {
    *why = "value out of range";
    return false;
  }
  // The whole text must be used up: "12abc" stops at the "a" and is a parse error. A second sign,
  // as in "--5", fails too, because an unsigned number is being read.
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  // The negative range reaches one further than the positive: 9223372036854775808 is accepted only
  // after a minus sign. Negating it as an unsigned number below avoids signed overflow.
  if ((!neg && v > uint64_t(INT64_MAX)) || (neg && v > uint64_t(INT64_MAX) + 1)) {
    *why = "value out of range";
    return false;
  }
  *out = neg ? int64_t(0 - v) : int64_t(v);
  return true;
}

}  // namespace

void OptionSet::text(std::string name, std::string* target, std::string def, std::string usage) {
  *target = def;
  // An empty default leaves the default text empty, and usage() then prints no "(default ...)"
  // note; the integer and flag forms do the same for 0 and false.
  options_.push_back({std::move(name), target, def.empty() ? "" : fmt::format("\"{}\"", def), std::move(usage)});
}

void OptionSet::texts(std::string name, std::vector<std::string>* target, std::string usage) {
  target->clear();
  options_.push_back({std::move(name), target, "", std::move(usage)});
}

void OptionSet::integer(std::string name, int64_t* target, int64_t def, std::string usage) {
  *target = def;
  options_.push_back({std::move(name), target, def == 0 ? "" : std::to_string(def), std::move(usage)});
}

void OptionSet::flag(std::string name, bool* target, bool def, std::string usage) {
  *target = def;
  options_.push_back({std::move(name), target, def ? "true" : "", std::move(usage)});
}

const OptionSet::Option* OptionSet::find(std::string_view name) const {
  for (const auto& o : options_)
    if (o.name == name) return &o;
  return nullptr;
}

std::string OptionSet::usage() const {
  std::vector<const Option*> sorted;
  for (const auto& o : options_) sorted.push_back(&o);
  // Pointers are sorted, so the options themselves keep their order of registration.
  std::sort(sorted.begin(), sorted.end(), [](const Option* a, const Option* b) { return a->name < b->name; });
  std::string out = fmt::format("Usage of {}:\n", name_);
  for (const Option* o : sorted) {
    std::string line = "  -" + o->name;
    if (std::holds_alternative<int64_t*>(o->target)) line += " int";
    else if (o->takesValue()) line += " string";
    // One-letter flags fit on the name line; everything else goes below it.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    std::string u = o->usage;
    // The replacement is six characters long (line end, four spaces, tab). Stepping over all of
    // them keeps the search from finding the line end it has just put in.
    for (size_t p = 0; (p = u.find('\n', p)) != std::string::npos; p += 6) u.replace(p, 1, "\n    \t");
    line += u;
    if (!o->defText.empty()) line += fmt::format(" (default {})", o->defText);
    out += line + "\n";
  }
  return out;
}

// Only a flag may come without a value: `--no-cache` stores true and `--no-cache=false` stores
// false. The other kinds read the value unchecked, so parse must have supplied one.
std::expected<void, std::string> OptionSet::store(const Option& o, const std::optional<std::string>& value) const {
  using Stored = std::expected<void, std::string>;
  auto flag = [&](bool* target) -> Stored {
    if (!value) {
      *target = true;
      return {};
    }
    if (!parseBool(*value, target))
      return std::unexpected(fmt::format("invalid boolean value \"{}\" for -{}: parse error", *value, o.name));
    return {};
  };
  auto text = [&](std::string* target) -> Stored {
    *target = *value;
    return {};
  };
  auto texts = [&](std::vector<std::string>* target) -> Stored {
    // Each use of the option adds to the list, in command-line order, while the single-value kinds
    // keep the last one given.
    target->push_back(*value);
    return {};
  };
  auto integer = [&](int64_t* target) -> Stored {
    std::string why;
    if (!parseInt(*value, target, &why))
      return std::unexpected(fmt::format("invalid value \"{}\" for flag -{}: {}", *value, o.name, why));
    return {};
  };
  return std::visit(Overloaded{flag, text, texts, integer}, o.target);
}

Parsed<Args> OptionSet::parse(const Args& args) const {
  size_t i = 0;
  while (i < args.size()) {
    const std::string& a = args[i];
    // A plain word, an empty one or a lone "-" ends the options and remains in the returned rest.
    if (a.size() < 2 || a[0] != '-') break;
    size_t dashes = a[1] == '-' ? 2 : 1;
    if (a == "--") {  // ends the options and is consumed
      i++;
      break;
    }
    std::string name = a.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return std::unexpected(invalid("bad flag syntax: " + a));
    i++;
    std::optional<std::string> value;
    // The split is at the first "=", so `--filter=a=b` gives "a=b". `--url=` gives an empty value,
    // which differs from having none.
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const Option* o = find(name);
    if (!o) {
      // Help is considered only after the lookup fails, so a set may define its own "h" or "help"
      // option.
      if (name == "help" || name == "h") return std::unexpected(OptionStop{true, "", usage()});
      return std::unexpected(invalid("flag provided but not defined: -" + name));
    }
    if (o->takesValue() && !value) {
      if (i >= args.size()) return std::unexpected(invalid("flag needs an argument: -" + name));
      // The next word is taken whatever it looks like: `--logdir -x` stores "-x". A flag does not
      // take one, so in `--no-cache false` the word "false" ends the options.
      value = args[i++];
    }
    // Values are stored as they are read, so options before a faulty one have already changed
    // their targets when the error is returned.
    if (auto stored = store(*o, value); !stored) return std::unexpected(invalid(stored.error()));
  }
  return Args(args.begin() + std::ptrdiff_t(i), args.end());
}

Parsed<Args> OptionSet::parseAll(const Args& args) const {
  Args positional;
  auto rest = parse(args);
  // Each round takes one plain word and parses what follows it. With `a --logdir x b`, "a" is
  // taken, the next parse stores "x" and stops at "b", and the result is {a, b}.
  while (rest && !rest->empty()) {
    positional.push_back(rest->front());
    rest = parse(Args(rest->begin() + 1, rest->end()));
  }
  if (!rest) return std::unexpected(rest.error());
  return positional;
}

OptionSet::Split OptionSet::split(const Args& args) const {
  Split out;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    // `--logdir=x` is not found under that whole text, so it goes to the second branch and stays a
    // single option word.
    const Option* o = a.starts_with("--") ? find(std::string_view(a).substr(2)) : nullptr;
    if (o && o->takesValue()) {
      out.options.push_back(a);
      // The value travels with its option, so `show --logdir x` gives the options {--logdir, x}
      // and the positional {show}. An option at the very end without its value is kept alone, with
      // no error here.
      if (i + 1 < args.size()) out.options.push_back(args[++i]);
    } else if (!a.empty() && a[0] == '-') {
      out.options.push_back(a);
    } else {
      out.positional.push_back(a);
    }
  }
  return out;
}

}  // namespace ovk::cli

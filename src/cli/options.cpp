#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace ovk::cli {

namespace {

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
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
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
  opts_.push_back({std::move(name), Kind::Text, target, def.empty() ? "" : fmt::format("\"{}\"", def), std::move(usage)});
}

void OptionSet::texts(std::string name, std::vector<std::string>* target, std::string usage) {
  target->clear();
  opts_.push_back({std::move(name), Kind::TextList, target, "", std::move(usage)});
}

void OptionSet::integer(std::string name, int64_t* target, int64_t def, std::string usage) {
  *target = def;
  opts_.push_back({std::move(name), Kind::Int, target, def == 0 ? "" : std::to_string(def), std::move(usage)});
}

void OptionSet::flag(std::string name, bool* target, bool def, std::string usage) {
  *target = def;
  opts_.push_back({std::move(name), Kind::Flag, target, def ? "true" : "", std::move(usage)});
}

const OptionSet::Opt* OptionSet::find(std::string_view name) const {
  for (const auto& o : opts_)
    if (o.name == name) return &o;
  return nullptr;
}

std::string OptionSet::usage() const {
  std::vector<const Opt*> sorted;
  for (const auto& o : opts_) sorted.push_back(&o);
  std::sort(sorted.begin(), sorted.end(), [](const Opt* a, const Opt* b) { return a->name < b->name; });
  std::string out = fmt::format("Usage of {}:\n", name_);
  for (const Opt* o : sorted) {
    std::string line = "  -" + o->name;
    if (o->kind == Kind::Text || o->kind == Kind::TextList) line += " string";
    if (o->kind == Kind::Int) line += " int";
    // One-letter flags fit on the name line; everything else goes below it.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    std::string u = o->usage;
    for (size_t p = 0; (p = u.find('\n', p)) != std::string::npos; p += 6) u.replace(p, 1, "\n    \t");
    line += u;
    if (!o->defText.empty()) line += fmt::format(" (default {})", o->defText);
    out += line + "\n";
  }
  return out;
}

std::vector<std::string> OptionSet::parseNoExit(const std::vector<std::string>& args, int* exitStatus,
                                                std::string* err) {
  *exitStatus = -1;
  auto failWith = [&](const std::string& msg) {
    *err += msg + "\n" + usage();
    *exitStatus = 2;
    return std::vector<std::string>{};
  };
  size_t i = 0;
  while (i < args.size()) {
    const std::string& a = args[i];
    if (a.size() < 2 || a[0] != '-') break;
    size_t dashes = 1;
    if (a[1] == '-') {
      dashes = 2;
      if (a.size() == 2) {  // "--" ends the options and is consumed
        i++;
        break;
      }
    }
    std::string name = a.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return failWith("bad flag syntax: " + a);
    i++;
    bool hasValue = false;
    std::string value;
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    const Opt* o = find(name);
    if (!o) {
      if (name == "help" || name == "h") {
        *err += usage();
        *exitStatus = 0;
        return {};
      }
      return failWith("flag provided but not defined: -" + name);
    }
    if (o->kind == Kind::Flag) {
      bool b = true;
      if (hasValue && !parseBool(value, &b))
        return failWith(fmt::format("invalid boolean value \"{}\" for -{}: parse error", value, name));
      *static_cast<bool*>(o->target) = b;
      continue;
    }
    if (!hasValue) {
      if (i >= args.size()) return failWith("flag needs an argument: -" + name);
      value = args[i++];
    }
    if (o->kind == Kind::Text) {
      *static_cast<std::string*>(o->target) = value;
    } else if (o->kind == Kind::TextList) {
      static_cast<std::vector<std::string>*>(o->target)->push_back(value);
    } else {
      int64_t v;
      std::string why;
      if (!parseInt(value, &v, &why))
        return failWith(fmt::format("invalid value \"{}\" for flag -{}: {}", value, name, why));
      *static_cast<int64_t*>(o->target) = v;
    }
  }
  return std::vector<std::string>(args.begin() + std::ptrdiff_t(i), args.end());
}

std::vector<std::string> OptionSet::parse(const std::vector<std::string>& args) {
  int status;
  std::string err;
  auto rest = parseNoExit(args, &status, &err);
  if (status >= 0) {
    std::fputs(err.c_str(), stderr);
    std::exit(status);
  }
  return rest;
}

namespace {

constexpr std::string_view kCommands[] = {"tui",    "ls",    "list",  "show", "diff", "export", "report",
                                          "serve",  "cloud", "runs",  "jobs", "workers"};

// The number of one-letter edits that turn `a` into `b`.
size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++) row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); j++) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

int unexpectedArgument(const std::string& arg, const std::string& hint) {
  std::string line = "unexpected argument '" + arg + "'";
  if (!hint.empty()) line += " (" + hint + ")";
  std::fprintf(stderr, "%s\n", line.c_str());
  return 2;
}

std::string nearestCommand(std::string_view word) {
  std::string_view best;
  size_t bestDistance = 3;
  for (auto name : kCommands)
    if (size_t d = editDistance(word, name); d < bestDistance) best = name, bestDistance = d;
  return std::string(best);
}

std::string commandHint(const std::string& word, const std::vector<std::string>& options) {
  if (std::find(std::begin(kCommands), std::end(kCommands), word) == std::end(kCommands)) return "";
  std::string line = "did you mean: ovk " + word;
  for (const auto& o : options) line += " " + o;
  return line + "?";
}

void splitArgs(const std::vector<std::string>& args, std::vector<std::string>& options,
               std::vector<std::string>& positional) {
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    if (a == "--logdir") {
      options.push_back(a);
      if (i + 1 < args.size()) options.push_back(args[++i]);
    } else if (!a.empty() && a[0] == '-') {
      options.push_back(a);
    } else {
      positional.push_back(a);
    }
  }
}

}  // namespace ovk::cli

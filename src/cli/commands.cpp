/*
 * Holds the table of command words and the lookups built on it. The usage text, the search for an
 * exact word and the suggestion for a mistyped one read the same rows, so a row with an empty
 * summary still runs when typed but is neither listed nor suggested. The functions for a refused
 * command line print to standard error and give back the exit status for the command to return.
 */
#include "cli/commands.h"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

namespace ovk::cli {

namespace {

// Every command word, in the order of the usage text.
constexpr Command kCommands[] = {
    {"tui", "Interactive terminal UI with charts", tuiCmd},
    {"ls", "List projects and runs", listCmd, "list"},
    {"show", "Show metrics for a run", showCmd},
    {"diff", "Show what differs between runs: config keys and metrics", diffCmd},
    {"export", "Export a run's samples or a project's runs as CSV or JSON Lines", exportCmd},
    {"report", "Write runs' charts, configs and differences into one HTML file", reportCmd},
    {"importance", "Show which config keys matter for a metric across a project's runs", importanceCmd},
    {"serve", "Start the web viewer", serveCmd, "", "server"},
    {"cloud", "Manage cloud authentication", cloudCmd},
    {"runs", "Manage cloud runs", kOrvikProgram, "", "run"},
    {"jobs", "Manage cloud jobs", kOrvikProgram},
    {"workers", "Manage cloud workers", kOrvikProgram, "", "worker"},
    {"__complete", "", completeCmd},
};

constexpr std::string_view kUsageHead =
    "ovk - ML experiment tracking\n"
    "\n"
    "Usage:\n"
    "  ovk <command> [options]\n"
    "\n"
    "Commands:\n";

constexpr std::string_view kUsageTail =
    "\n"
    "Examples:\n"
    "  ovk tui --logdir ./logs\n"
    "  ovk tui --url https://api.orvik.dev --api-key ovk_live_0123456789abcdef --logdir ./logs\n"
    "  ovk ls --logdir ./logs\n"
    "  ovk ls --logdir ./logs --project demo-project\n"
    "  ovk show <run-id> --logdir ./logs\n"
    "  ovk ls --project demo-project --filter 'config.lr < 1e-3 and min(val/loss) < 0.2' --sort min(val/loss)\n"
    "  ovk diff <run-id> <run-id> --logdir ./logs\n"
    "  ovk export <run-id> --metric val/loss --format csv --output loss.csv\n"
    "  ovk export --project demo-project --format csv\n"
    "  ovk report <run-id> <run-id> --output report.html --logdir ./logs\n"
    "  ovk importance --project demo-project --metric val/loss --agg min\n"
    "  ovk serve --logdir ./logs\n"
    "  ovk serve --logdir /shared/logs --base-path /ovk --allow-host lab.example --token \"$ORVIK_TOKEN\" --read-only\n"
    "  ovk cloud login\n"
    "  ovk cloud login --url https://orvik.example.com\n"
    "  ovk cloud status\n"
    "  ovk runs list --project team/app\n"
    "  ovk jobs create --project team/app --script train.py\n"
    "\n"
    "Options:\n"
    "  --logdir    Directory containing logs (default: ~/.orvik/logs)\n"
    "  --url       Remote API base URL (tui command; fallback: ORVIK_URL)\n"
    "  --api-key   Remote API key (tui command; fallback: ORVIK_API_KEY)\n"
    "  --help      Show this help message";

// The words offered for a mistyped one: the listed commands' names and aliases.
std::vector<std::string_view> offeredWords() {
  // Words come out in table order, each name before its alias, and nearestCommand relies on that
  // order to settle ties. Accepted slips are left out, so "server" runs the viewer but is not
  // suggested. The views point at string literals and stay valid for the whole run.
  std::vector<std::string_view> words;
  for (const auto& c : kCommands) {
    if (c.summary.empty()) continue;
    words.push_back(c.name);
    if (!c.alias.empty()) words.push_back(c.alias);
  }
  return words;
}

// The number of one-letter edits that turn `a` into `b`.
size_t editDistance(std::string_view a, std::string_view b) {
  // One row of the distance table is kept and overwritten. After round i, row[j] is the distance
  // from the first i letters of `a` to the first j letters of `b`; the starting row says that an
  // empty text needs j insertions. Swapped neighbours cost two edits, so "sl" is 2 away from "ls".
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++) row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); j++) {
      // The old row[j] must be saved before the next line overwrites it: it is the diagonal
      // neighbour of the following column.
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

const Command* findCommand(std::string_view word) {
  // An empty alias or accepted slip means the row has none. Without the emptiness checks, an empty
  // word would match the first row that lacks one.
  for (const auto& c : kCommands)
    if (word == c.name || (!c.alias.empty() && word == c.alias) || (!c.accepted.empty() && word == c.accepted))
      return &c;
  return nullptr;
}

std::string usageText() {
  // The summaries line up two spaces after the longest listed name: "importance" has 10 letters,
  // so names are padded to 12 and "ls" is followed by 10 spaces.
  size_t width = 0;
  for (const auto& c : kCommands)
    if (!c.summary.empty()) width = std::max(width, c.name.size());
  std::string text(kUsageHead);
  for (const auto& c : kCommands)
    if (!c.summary.empty()) text += fmt::format("  {:<{}}{}\n", c.name, width + 2, c.summary);
  return text += kUsageTail;
}

int printOptionStop(const OptionStop& stop) {
  std::fputs(stop.text().c_str(), stderr);
  return stop.help ? 0 : 2;
}

int unexpectedArgument(const std::string& arg, const std::string& hint) {
  std::string line = "unexpected argument '" + arg + "'";
  if (!hint.empty()) line += " (" + hint + ")";
  std::fprintf(stderr, "%s\n", line.c_str());
  return 2;
}

int unexpectedAfterOptions(const Args& args, const Args& rest) {
  // `rest` must be a non-empty tail of `args`; cutting its length off the end leaves the options
  // that came first. For `--logdir x ls`, `rest` is {ls} and `given` is {--logdir, x}, which gives
  // the hint "did you mean: ovk ls --logdir x?".
  Args given(args.begin(), args.end() - std::ptrdiff_t(rest.size()));
  return unexpectedArgument(rest.front(), commandHint(rest.front(), given));
}

std::string nearestCommand(std::string_view word) {
  std::string_view best;
  // Starting at 3 with a strict comparison accepts at most two edits and keeps the earlier word on
  // a tie: "lst" is 1 away from both "ls" and "list", and "ls" wins.
  size_t bestDistance = 3;
  for (auto name : offeredWords())
    if (size_t d = editDistance(word, name); d < bestDistance) best = name, bestDistance = d;
  return std::string(best);
}

std::string commandHint(const std::string& word, const std::vector<std::string>& options) {
  auto words = offeredWords();
  if (std::find(words.begin(), words.end(), word) == words.end()) return "";
  std::string line = "did you mean: ovk " + word;
  for (const auto& o : options) line += " " + o;
  return line + "?";
}

}  // namespace ovk::cli

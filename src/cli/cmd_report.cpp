// `ovk report`: runs' charts, configs, differences and metric summaries in one HTML file that
// opens from disk (report_page.h).
#include <algorithm>
#include <cstdio>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/platform.h"
#include "cli/store_options.h"
#include "cli/report_page.h"
#include "common/display_text.h"

namespace ovk::cli {

namespace {

constexpr const char* kUsage = "Usage: ovk report RUN [RUN...] [--output FILE] [--logdir DIR]\n";

struct ReportArgs {
  StoreOptions where;
  std::string output;
  std::vector<std::string> runs;
};

// Options may stand before and after the run identifiers.
Parsed<ReportArgs> parseArgs(const Args& args) {
  ReportArgs a;
  OptionSet fs("report");
  a.where.add(fs);
  fs.text("output", &a.output, "", "Write to this file (replaced only when complete) instead of standard output");
  auto runs = fs.parseAll(args);
  if (!runs) return std::unexpected(runs.error());
  a.runs = std::move(*runs);
  return a;
}

// The runs named, each once, in the order first named.
Result<std::vector<store::Run>> findRuns(store::Storage& st, const std::vector<std::string>& names) {
  std::vector<store::Run> runs;
  for (const auto& name : names) {
    store::Run run = OVK_TRY(st.GetRun(Deadline(), name));
    auto same = [&](const store::Run& r) { return r.ID.str() == run.ID.str(); };
    if (std::none_of(runs.begin(), runs.end(), same)) runs.push_back(std::move(run));
  }
  return runs;
}

// Checks and reads everything, then writes: nothing reaches the output when a step fails.
Status runReport(const ReportArgs& a) {
  auto st = OVK_TRY(a.where.open());
  std::vector<store::Run> runs = OVK_TRY(findRuns(*st, a.runs));
  std::string data = OVK_TRY(reportData(*st, runs, Time::now()));
  std::string page = OVK_TRY(reportPage(data));
  Output out = OVK_TRY(Output::open(a.output, st->LogDir()));
  OVK_TRY(out.write(page));
  return out.commit();
}

}  // namespace

int reportCmd(const Args& args) {
  auto parsed = parseArgs(args);
  if (!parsed) return printOptionStop(parsed.error());
  const ReportArgs& a = *parsed;
  if (a.runs.empty()) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  // A whole HTML page is no reading on a terminal.
  if (a.output.empty() && platform::isTerminal(1)) {
    std::fputs("Error: a report is an HTML file: write it with --output report.html (or > report.html)\n", stderr);
    return 1;
  }
  if (auto st = runReport(a); !st) {
    std::fprintf(stderr, "Error: %s\n", displayText(st.error().message()).c_str());
    return 1;
  }
  return 0;
}

}  // namespace ovk::cli

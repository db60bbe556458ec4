// `show`: one run's header, configuration, tags and a table of its metrics.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/json_reports.h"
#include "cli/options.h"
#include "cli/store_options.h"
#include "cli/tabwriter.h"
#include "cli/value_text.h"
#include "common/display_text.h"
#include "store/storage.h"

namespace ovk::cli {

namespace {

// Looks up one run and prints it in sections: header, configuration, tags, then the metrics table
// built here. showCmd checks the arguments, opens the store and finds the run; with --json it
// hands the run to the JSON printer instead. This function joins three reads of the same run by
// metric name: the names decide the rows, the latest values fill one column and the summary fills
// the other three. A run without metrics is not an error.
int printMetrics(store::Storage& st, const std::string& id) {
  Deadline ctx;
  auto names = st.GetMetricNames(ctx, id);
  if (!names) {
    std::fprintf(stderr, "Error getting metrics: %s\n", displayText(names.error().message()).c_str());
    return 1;
  }
  if (!names->has_value() || (*names)->empty()) {
    std::cout << "No metrics recorded.\n";
    return 0;
  }
  auto latest = st.GetLatestMetrics(ctx, id);
  if (!latest) {
    std::fprintf(stderr, "Error getting latest metrics: %s\n", displayText(latest.error().message()).c_str());
    return 1;
  }
  // The map holds pointers into summary, so summary must stay alive and unchanged until the table
  // is written.
  std::map<std::string, const store::MetricSummary*> stats;
  auto summary = st.GetMetricsSummary(ctx, id);
  // The summary is optional: if it fails, min, max and count show "-", whereas a failure to read
  // the latest values above ends the command.
  if (summary && summary->Metrics)
    for (const auto& m : *summary->Metrics) stats[m.Name] = &m;

  // A copy, so that sorting leaves the list of names from the store as it was.
  std::vector<std::string> sorted = **names;
  std::sort(sorted.begin(), sorted.end());
  std::cout << "Metrics:\n";
  TabWriter tw;
  tw.write("  NAME\tLATEST\tMIN\tMAX\tCOUNT\n");
  tw.write("  ----\t------\t---\t---\t-----\n");
  for (const auto& name : sorted) {
    auto l = latest->find(name);
    // A name without a latest value still gets its row. Four decimals are fixed, so 0.00001 shows
    // as 0.0000.
    std::string latestText = l == latest->end() ? "-" : fmt::format("{:.4f}", l->second);
    std::string minText = "-", maxText = "-", countText = "-";
    if (auto s = stats.find(name); s != stats.end()) {
      minText = fmt::format("{:.4f}", s->second->MinValue);
      maxText = fmt::format("{:.4f}", s->second->MaxValue);
      countText = std::to_string(s->second->Count);
    }
    tw.write(fmt::format("  {}\t{}\t{}\t{}\t{}\n", displayCell(name), latestText, minText, maxText, countText));
  }
  std::cout << tw.flush();
  return 0;
}

}  // namespace

int showCmd(const Args& args) {
  OptionSet fs("show");
  StoreOptions where;
  where.add(fs);
  bool json = false;
  fs.flag("json", &json, false, "Print the run and its metrics summary as JSON");
  // Splitting first lets options stand before or after the run identifier.
  auto [options, positional] = fs.split(args);
  if (auto parsed = fs.parse(options); !parsed) return printOptionStop(parsed.error());

  if (positional.size() > 1) return unexpectedArgument(positional[1]);
  if (positional.empty()) {
    std::fputs("Error: run ID required\nUsage: ovk show <run-id> --logdir ./logs\n", stderr);
    return 1;
  }
  auto st = where.open();
  if (!st) {
    std::fprintf(stderr, "Error: %s\n", displayText(st.error().message()).c_str());
    return 1;
  }
  // A reference into st, which therefore has to outlive every use below.
  store::Storage& storage = **st;
  auto run = storage.GetRun(Deadline(), positional[0]);
  if (!run) {
    std::fprintf(stderr, "Error: %s\n", displayText(run.error().message()).c_str());
    return 1;
  }
  // Branches off before any text is printed, so the header does not mix with the JSON.
  if (json) {
    int status = printRunJson(storage, *run);
    storage.Close();
    return status;
  }
  std::string id = run->ID.str();
  std::cout << fmt::format("Run: {}\nID:  {}\nStatus: {}\n", displayText(run->Name), id, displayText(run->Status));
  // A run with a zero start time gets no "Started" line.
  if (!run->StartedAt.isZero()) std::cout << fmt::format("Started: {}\n", run->StartedAt.longDate());
  std::cout << "\n";

  if (!run->Config.empty()) {
    std::cout << "Config:\n";
    TabWriter tw;
    for (const auto& [key, value] : run->Config)
      tw.write(fmt::format("  {}:\t{}\n", displayCell(key), displayCell(formatValue(value))));
    std::cout << tw.flush() << "\n";
  }
  if (!run->Tags.empty()) {
    std::string joined;
    // The separator goes before every tag but the first: a and b give "a, b".
    for (size_t i = 0; i < run->Tags.size(); i++) joined += (i ? ", " : "") + run->Tags[i];
    std::cout << fmt::format("Tags: {}\n\n", displayText(joined));
  }
  // The header is already out by now, so a failure here shows up in the exit status after a
  // partial report.
  int status = printMetrics(storage, id);
  std::cout.flush();
  storage.Close();
  return status;
}

}  // namespace ovk::cli

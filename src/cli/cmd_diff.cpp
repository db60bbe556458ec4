// `diff`: what differs between runs. The configuration keys whose values differ (every key
// with --all), then each metric's latest, min and max side by side, with the difference to
// the first run.
#include <cmath>
#include <cstdio>
#include <iostream>

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/store_options.h"
#include "cli/tabwriter.h"
#include "cli/value_text.h"
#include "common/display_text.h"
#include "store/run_diff.h"
#include "store/storage.h"

namespace ovk::cli {

namespace {

// A configuration value as diff shows it: "-" where the run lacks the key, null as "null",
// text in double quotes, so that the text "0.001" and the number 0.001, or a null and a
// missing key, do not look alike.
std::string configCell(const std::optional<Json>& v) {
  if (!v) return "-";
  if (v->is_null()) return "null";
  if (v->is_string()) return "\"" + displayCell(v->get<std::string>()) + "\"";
  return displayCell(formatValue(*v));
}

// A number to six significant digits, as a person compares them (--json keeps them whole).
std::string sixDigits(double v) { return std::isfinite(v) ? fmt::format("{:.6g}", v) : formatFloat(v); }

// A value, and for runs after the first its difference to the first run's value.
std::string metricCell(std::optional<double> v, std::optional<double> first, bool isFirst) {
  if (!v) return "-";
  std::string text = sixDigits(*v);
  if (isFirst || !first || !std::isfinite(*v) || !std::isfinite(*first)) return text;
  double d = *v - *first;
  return fmt::format("{} ({}{})", text, d >= 0 ? "+" : "", sixDigits(d));
}

void printConfig(const std::vector<store::Run>& runs, const store::RunDiff& diff, bool all) {
  if (diff.config.empty()) {
    std::cout << (all ? "Config: none\n\n" : "Config: no differences\n\n");
    return;
  }
  std::cout << (all ? "Config:\n" : "Config (differences):\n");
  TabWriter tw;
  std::string head = "  KEY";
  for (const auto& r : runs) head += "\t" + displayCell(r.Name);
  tw.write(head + "\n");
  for (const auto& row : diff.config) {
    std::string line = "  " + displayCell(row.key);
    for (const auto& v : row.values) line += "\t" + configCell(v);
    tw.write(line + "\n");
  }
  std::cout << tw.flush() << "\n";
}

void printMetrics(const std::vector<store::Run>& runs, const store::RunDiff& diff) {
  if (diff.metrics.empty()) {
    std::cout << "Metrics: none\n";
    return;
  }
  std::cout << "Metrics:\n";
  // The numbers, right-aligned in their columns (each line ends in a tab, so the last
  // column is aligned too).
  TabWriter tw(2);
  std::string head = "  METRIC\t";
  for (const auto& r : runs) head += "\t" + displayCell(r.Name);
  tw.write(head + "\t\n");
  using Pick = std::optional<double> (*)(const store::MetricFacts&);
  const std::pair<const char*, Pick> aggregates[] = {
      {"latest", [](const store::MetricFacts& f) { return f.latest; }},
      {"min", [](const store::MetricFacts& f) { return std::optional<double>(f.min); }},
      {"max", [](const store::MetricFacts& f) { return std::optional<double>(f.max); }}};
  for (const auto& row : diff.metrics)
    for (const auto& [label, pick] : aggregates) {
      auto at = [&](size_t i) { return row.values[i] ? pick(*row.values[i]) : std::nullopt; };
      std::string line = fmt::format("  {}\t{}", displayCell(row.name), label);
      for (size_t i = 0; i < row.values.size(); i++) line += "\t" + metricCell(at(i), at(0), i == 0);
      tw.write(line + "\t\n");
    }
  std::cout << tw.flush();
}

}  // namespace

int diffCmd(const Args& args) {
  OptionSet fs("diff");
  StoreOptions where;
  where.add(fs);
  bool all = false;
  fs.flag("all", &all, false, "Show every configuration key, not only those that differ");
  auto [options, positional] = fs.split(args);
  if (auto parsed = fs.parse(options); !parsed) return printOptionStop(parsed.error());
  if (positional.size() < 2) {
    std::fputs("Error: two or more run IDs required\nUsage: ovk diff <run-id> <run-id> [<run-id>...] [--all]\n",
               stderr);
    return 1;
  }
  auto st = where.open();
  if (!st) {
    std::fprintf(stderr, "Error: %s\n", displayText(st.error().message()).c_str());
    return 1;
  }
  std::vector<store::Run> runs;
  std::vector<JsonMap> configs;
  std::vector<std::map<std::string, store::MetricFacts>> metrics;
  for (const auto& id : positional) {
    auto run = (*st)->GetRun(Deadline(), id);
    if (!run) {
      std::fprintf(stderr, "Error: %s\n", displayText(run.error().message()).c_str());
      return 1;
    }
    auto facts = (*st)->GetMetricFacts(Deadline(), run->ID.str());
    metrics.push_back(facts ? std::move(*facts) : std::map<std::string, store::MetricFacts>{});
    configs.push_back(run->Config);
    runs.push_back(std::move(*run));
  }
  std::cout << "Runs:\n";
  for (const auto& r : runs) std::cout << fmt::format("  {}  {}\n", r.ID.str().substr(0, 12), displayText(r.Name));
  std::cout << "\n";
  auto diff = store::diffRuns(configs, metrics, all);
  printConfig(runs, diff, all);
  printMetrics(runs, diff);
  std::cout.flush();
  (*st)->Close();
  return 0;
}

}  // namespace ovk::cli

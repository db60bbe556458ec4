// `importance`: which configuration keys go with a metric over a project's runs, by rank
// correlation and by a tree model's gain (store/param_importance.h), as a table or as the
// JSON the server answers.
#include <cstdio>
#include <iostream>

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/store_options.h"
#include "cli/tabwriter.h"
#include "common/display_text.h"
#include "common/json_writer.h"
#include "store/storage.h"

namespace ovk::cli {

namespace {

// Turns the options into an ImportanceQuery, asks the store for one answer over the project's runs
// and prints it as a table or as JSON. Bad arguments are refused before the store is opened;
// errors from the store or the query end the command with status 1. An answer without scores is
// still an answer: it is printed with its reason and the status stays 0.
constexpr const char* kUsage =
    "Usage: ovk importance --project P --metric M [--agg latest|min|max] [--filter EXPR] [--json] [--logdir DIR]\n";

// A score to three decimals; "-" where there is none.
std::string scoreCell(std::optional<double> v) { return v ? fmt::format("{:.3f}", *v) : "-"; }

// Why an answer holds no numbers, in words.
std::string shortfallText(const store::ParamImportance& a) {
  // Called only when there is a shortfall, so whatever is not NoMetric is worded as too few runs.
  // With Runs = 1 and the metric loss the text starts "Only 1 run has loss"; with 0 or 2 it uses
  // "runs have".
  if (a.Shortfall == store::ImportanceShortfall::NoMetric) return fmt::format("No run has the metric {}", a.Metric);
  return fmt::format("Only {} run{} {} {}: parameter importance needs at least {}", a.Runs, a.Runs == 1 ? "" : "s",
                     a.Runs == 1 ? "has" : "have", a.Metric, store::kMinImportanceRuns);
}

// Three outcomes, tested in this order: a shortfall, enough runs but no varying key, and the table
// itself.
void printTable(const store::ParamImportance& a) {
  if (a.Shortfall != store::ImportanceShortfall::None) {
    std::cout << displayText(shortfallText(a)) << "\n";
    return;
  }
  std::cout << displayText(fmt::format("Parameter importance for {} ({}) over {} runs", a.Metric,
                                       store::metricAggName(a.Agg), a.Runs))
            << "\n";
  if (a.Params.empty()) {
    std::cout << "No configuration key varies across these runs\n";
    return;
  }
  // As in diff, each line ends in a tab so that the last column of numbers is aligned too.
  TabWriter tw(1);
  tw.write("  PARAMETER\tIMPORTANCE\tCORRELATION\t\n");
  for (const auto& p : a.Params)
    tw.write(fmt::format("  {}\t{}\t{}\t\n", displayCell(p.Key), scoreCell(p.Importance), scoreCell(p.Correlation)));
  std::cout << "\n" << tw.flush();
}

}  // namespace

int importanceCmd(const Args& args) {
  OptionSet fs("importance");
  StoreOptions where;
  where.add(fs);
  std::string project, metric, agg, filter;
  bool json = false;
  fs.text("project", &project, "", "The project whose runs are compared");
  fs.text("metric", &metric, "", "The metric the configuration keys are weighed against");
  fs.text("agg", &agg, "latest", "Which value of each run's metric: latest, min or max");
  fs.text("filter", &filter, "", "Only runs matching this filter expression (see README)");
  fs.flag("json", &json, false, "Print the answer as the JSON API writes it");
  auto rest = fs.parse(args);
  if (!rest) return printOptionStop(rest.error());
  if (!rest->empty()) return unexpectedArgument(rest->front(), "");
  if (project.empty() || metric.empty()) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  // Prints the error and yields the exit status, so each check below can return it directly.
  auto fail = [](const Error& e) {
    std::fprintf(stderr, "Error: %s\n", displayText(e.message()).c_str());
    return 1;
  };
  store::ImportanceQuery q;
  q.Metric = metric;
  q.Filter = filter;
  // The aggregate name is checked here, before the store is opened. The filter is handed on as
  // plain text, so this command does not check it itself.
  auto parsedAgg = store::parseMetricAgg(agg);
  if (!parsedAgg) return fail(parsedAgg.error());
  q.Agg = *parsedAgg;
  auto st = where.open();
  if (!st) return fail(st.error());
  auto answer = (*st)->GetParamImportance(Deadline(), project, q);
  if (!answer) return fail(answer.error());
  // The JSON branch passes on the whole answer without looking at Shortfall, so a reader of the
  // JSON has to test for it.
  if (json) {
    JsonWriter w;
    store::writeJson(w, *answer);
    std::cout << w.str() << "\n";
  } else {
    printTable(*answer);
  }
  std::cout.flush();
  (*st)->Close();
  return 0;
}

}  // namespace ovk::cli

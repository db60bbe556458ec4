// `ovk export`: a run's samples, or one row per run of a project, as CSV or JSON Lines.
#include <cstdio>

#include "cli/commands.h"
#include "cli/exports.h"
#include "cli/options.h"
#include "cli/store_options.h"
#include "documents/sample_export.h"
#include "common/display_text.h"

namespace ovk::cli {

namespace {

// Parses the arguments into an ExportArgs, checks that they name either a run or a project, then
// reads from the store and writes through an Output. Both kinds of export end in commit(), so a
// step that fails before it returns early and leaves the output uncommitted. Errors travel back
// through OVK_TRY to exportCmd, which prints them and returns 1.
constexpr const char* kUsage = "Usage: ovk export RUN [--metric NAME]... [--format csv|jsonl] [--output FILE]\n"
                               "       ovk export --project NAME [--format csv|jsonl] [--output FILE]\n";

// An empty project means the run export, with the run identifier in positional.
struct ExportArgs {
  StoreOptions where;
  std::string project, format, output;
  std::vector<std::string> metrics, positional;
};

// Options may stand before and after the run identifier.
Parsed<ExportArgs> parseArgs(const Args& args) {
  ExportArgs a;
  // The option set holds pointers into a, so parsing has to finish before a is moved into the
  // result.
  OptionSet fs("export");
  a.where.add(fs);
  fs.text("project", &a.project, "", "Export one row per run of this project");
  fs.text("format", &a.format, "csv", "csv or jsonl");
  fs.text("output", &a.output, "", "Write to this file (replaced only when complete) instead of standard output");
  fs.texts("metric", &a.metrics, "Only this metric's samples (repeatable)");
  auto positional = fs.parseAll(args);
  if (!positional) return std::unexpected(positional.error());
  a.positional = std::move(*positional);
  return a;
}

// Checks everything, then writes: nothing reaches the output when a check fails.
Status runExport(const ExportArgs& a) {
  // Parsed before the store is opened, so a bad --format ends the command early.
  TableFormat format = OVK_TRY(documents::parseTableFormat(a.format));
  auto st = OVK_TRY(a.where.open());
  if (!a.project.empty()) {
    ProjectTable table = OVK_TRY(projectTable(*st, a.project));
    Output out = OVK_TRY(Output::open(a.output, st->LogDir()));
    OVK_TRY(writeTable(table, format, out));
    return out.commit();
  }
  // front() relies on exportCmd having made sure that, without a project, exactly one positional
  // argument is there.
  store::Run run = OVK_TRY(st->GetRun(Deadline(), a.positional.front()));
  // A metric name refused here ends the command before the output is opened.
  OVK_TRY(documents::checkMetricNames(*st, Deadline(), run, a.metrics));
  Output out = OVK_TRY(Output::open(a.output, st->LogDir()));
  OVK_TRY(documents::exportSamples(*st, Deadline(), run, a.metrics, format,
                                [&](std::string_view text) { return out.write(text); }));
  return out.commit();
}

}  // namespace

int exportCmd(const Args& args) {
  auto parsed = parseArgs(args);
  if (!parsed) return printOptionStop(parsed.error());
  const ExportArgs& a = *parsed;
  // The == refuses both "neither given" and "both given": RUN alone compares true with false and
  // passes, RUN with --project compares false with false and prints the usage. --metric goes with
  // a run only.
  if (a.project.empty() == a.positional.empty() || a.positional.size() > 1 ||
      (!a.project.empty() && !a.metrics.empty())) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  if (auto st = runExport(a); !st) {
    std::fprintf(stderr, "Error: %s\n", displayText(st.error().message()).c_str());
    return 1;
  }
  return 0;
}

}  // namespace ovk::cli

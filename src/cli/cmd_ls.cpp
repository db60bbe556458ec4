// `ls` / `list`: the project report, or the run report of one project.
#include <cstdio>
#include <iostream>

#include <fmt/format.h>

#include "cli/commands.h"
#include "cli/json_reports.h"
#include "cli/options.h"
#include "cli/paths.h"
#include "cli/tabwriter.h"
#include "common/display_text.h"
#include "store/storage.h"

namespace ovk::cli {

namespace {

std::string shortOrDash(const Time& t) { return t.isZero() ? "-" : t.shortDate(); }

int listProjects(store::Storage& st, const std::string& logdir, bool json) {
  Deadline ctx;
  auto projects = st.ListProjects(ctx);
  if (!projects) {
    std::fprintf(stderr, "Error listing projects: %s\n", displayText(projects.error().message()).c_str());
    return 1;
  }
  if (json) return printProjectsJson(*projects);
  if (projects->empty()) {
    std::cout << "No projects found.\n" << fmt::format("Logdir: {}\n", displayText(logdir));
    return 0;
  }
  TabWriter tw;
  tw.write("PROJECT\tRUNS\tLAST UPDATED\n");
  tw.write("-------\t----\t------------\n");
  for (const auto& p : *projects) {
    store::RunListOptions opts;
    opts.Limit = 100;
    auto runs = st.ListRuns(ctx, p.Slug, opts);
    size_t count = 0;
    std::string last = "-";
    if (runs && runs->has_value() && !(*runs)->empty()) {
      count = (*runs)->size();
      last = shortOrDash((*runs)->front().StartedAt);
    }
    tw.write(fmt::format("{}\t{}\t{}\n", displayCell(p.Name), count, last));
  }
  std::cout << tw.flush();
  return 0;
}

int listRuns(store::Storage& st, const std::string& project, bool json) {
  Deadline ctx;
  store::RunListOptions opts;
  opts.Limit = 100;
  opts.OrderBy = "started_at";
  opts.OrderDir = "desc";
  auto runs = st.ListRuns(ctx, project, opts);
  if (!runs) {
    std::fprintf(stderr, "Error listing runs: %s\n", displayText(runs.error().message()).c_str());
    return 1;
  }
  if (json) return printRunsJson(*runs);
  if (!runs->has_value() || (*runs)->empty()) {
    std::cout << fmt::format("No runs found in project '{}'.\n", displayText(project));
    return 0;
  }
  const auto& list = **runs;
  std::cout << fmt::format("Project: {} ({} runs)\n\n", displayText(project), list.size());
  TabWriter tw;
  tw.write("RUN ID\tNAME\tSTATUS\tCREATED\n");
  tw.write("------\t----\t------\t-------\n");
  for (const auto& r : list)
    tw.write(fmt::format("{}\t{}\t{}\t{}\n", r.ID.str().substr(0, 12), displayCell(r.Name), displayCell(r.Status),
                         shortOrDash(r.StartedAt)));
  std::cout << tw.flush();
  return 0;
}

}  // namespace

int listCmd(const Args& args) {
  OptionSet fs("ls");
  std::string logdirOpt, project;
  fs.text("logdir", &logdirOpt, "", "Directory containing logs");
  fs.text("project", &project, "", "Filter by project name");
  bool noCache = false;
  fs.flag("no-cache", &noCache, false, "Read every run database afresh; no metrics index cache");
  bool json = false;
  fs.flag("json", &json, false, "Print the list as the JSON API writes it");
  fs.parse(args);
  std::string logdir = resolveLogDir(logdirOpt);

  auto st = store::Storage::New(logdir, {.IndexCacheDir = indexCacheDir(noCache)});
  if (!st) {
    std::fprintf(stderr, "Error: %s\n", displayText(st.error().message()).c_str());
    return 1;
  }
  int status = project.empty() ? listProjects(**st, logdir, json) : listRuns(**st, project, json);
  std::cout.flush();
  (*st)->Close();
  return status;
}

}  // namespace ovk::cli

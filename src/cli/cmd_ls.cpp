// `ls` / `list`: the project report, or the run report of one project.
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

// Prints one of three listings: all projects, the runs of one project, or the runs that match a
// filter or sort query. listCmd parses the options, builds the query if there is one, opens the
// store and picks the listing; each listing prints its own errors and returns the exit status.
// With --json a listing hands its data to the JSON printers before it tests for an empty result,
// so the "nothing found" sentences appear in text output only. Dates go through this helper, which
// shows a zero time as "-".
std::string shortOrDash(const Time& t) { return t.isZero() ? "-" : t.shortDate(); }

// logdir is used just for the message about an empty store, where it tells the user which
// directory was searched.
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
    // A project whose runs cannot be listed keeps the count 0 and the date "-", so one failure
    // does not end the whole report.
    if (runs && runs->has_value() && !(*runs)->empty()) {
      count = (*runs)->size();
      last = shortOrDash((*runs)->front().StartedAt);
    }
    tw.write(fmt::format("{}\t{}\t{}\n", displayCell(p.Name), count, last));
  }
  std::cout << tw.flush();
  return 0;
}

// Shows the newest runs first, at most 100 of them.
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
  // A missing list and an empty one are reported alike, and neither is an error.
  if (!runs->has_value() || (*runs)->empty()) {
    std::cout << fmt::format("No runs found in project '{}'.\n", displayText(project));
    return 0;
  }
  // The first * opens the result and the second the optional inside it; both were tested above.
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

// The runs a filtered listing shows at most; the header says when more matched.
constexpr int64_t kFoundLimit = 100;

// The query of `--filter` and `--sort` (keys separated by commas); errors are printed.
std::optional<store::RunQuery> queryOf(const std::string& filter, const std::string& sort) {
  // Either text may be empty here, since listCmd calls this when just one of the two options is
  // given.
  store::RunQuery q;
  q.Limit = kFoundLimit;
  // Returns nullopt, which converts to the function's own return type, so a caller that gets no
  // query has nothing left to print.
  auto fail = [](std::string_view what, const Error& e) {
    std::fprintf(stderr, "Error: invalid %s: %s\n", std::string(what).c_str(), displayText(e.message()).c_str());
    return std::nullopt;
  };
  auto f = store::RunFilter::Parse(filter);
  if (!f) return fail("filter", f.error());
  q.Filter = std::move(*f);
  auto keys = store::RunField::ParseSortKeys(sort);
  if (!keys) return fail("sort", keys.error());
  q.Sort = std::move(*keys);
  // Every sort key is also asked for as a column, so the user sees the values the order rests on.
  q.Columns = q.Sort;
  return q;
}

// Floats are cut to six significant digits, so 0.123456789 becomes 0.123457; integers take the
// other path and are not shortened here.
std::string cellOf(const Json& v) {
  if (v.is_null()) return "-";
  if (v.is_number_float()) return fmt::format("{:.6g}", v.get<double>());
  return displayCell(formatValue(v));
}

// `ls --filter/--sort`: the matching runs of one project, or of every project with a
// project column, with a column for each sort key.
int findRuns(store::Storage& st, const std::string& project, const store::RunQuery& q, bool json) {
  auto page = st.FindRuns(Deadline(), project, q);
  if (!page) {
    std::fprintf(stderr, "Error listing runs: %s\n", displayText(page.error().message()).c_str());
    return 1;
  }
  if (json) {
    std::vector<store::Run> runs;
    // The runs are moved out of the page, which is not read again on this path. The column values
    // are left behind, so the JSON goes through the same printer as a plain run listing.
    for (auto& f : page->runs) runs.push_back(std::move(f.run));
    return printRunsJson(runs);
  }
  std::string where = project.empty() ? "any project" : fmt::format("project '{}'", displayText(project));
  if (page->runs.empty()) {
    std::cout << fmt::format("No matching runs in {}.\n", where);
    return 0;
  }
  // total counts all matches, while runs holds at most the query's limit. With 250 matches and 100
  // runs returned, the header reads "250 matching runs, showing 100".
  std::string shown = page->runs.size() < page->total ? fmt::format(", showing {}", page->runs.size()) : "";
  std::cout << fmt::format("{}: {} matching runs{}\n\n", project.empty() ? "All projects" : "Project: " + displayText(project),
                           page->total, shown);
  TabWriter tw;
  // The project column appears only when no project was named, and the rows below must make the
  // same choice or the cells shift.
  std::string head = project.empty() ? "PROJECT\t" : "", rule = project.empty() ? "-------\t" : "";
  head += "RUN ID\tNAME\tSTATUS\tCREATED";
  rule += "------\t----\t------\t-------";
  for (const auto& k : q.Columns) {
    head += "\t" + displayCell(k.text());
    // The dashes are as long as the heading as displayed, with at least one for an empty heading.
    rule += "\t" + std::string(std::max<size_t>(1, displayCell(k.text()).size()), '-');
  }
  tw.write(head + "\n" + rule + "\n");
  for (const auto& f : page->runs) {
    const store::Run& r = f.run;
    std::string line = project.empty() ? displayCell(r.Project) + "\t" : "";
    line += fmt::format("{}\t{}\t{}\t{}", r.ID.str().substr(0, 12), displayCell(r.Name), displayCell(r.Status),
                        shortOrDash(r.StartedAt));
    // The values have to come in the order of q.Columns, because the headings were written from
    // that list.
    for (const auto& v : f.columns) line += "\t" + cellOf(v);
    tw.write(line + "\n");
  }
  std::cout << tw.flush();
  return 0;
}

}  // namespace

int listCmd(const Args& args) {
  OptionSet fs("ls");
  StoreOptions where;
  where.add(fs);
  std::string project;
  fs.text("project", &project, "", "Filter by project name");
  bool json = false;
  fs.flag("json", &json, false, "Print the list as the JSON API writes it");
  std::string filter, sort;
  fs.text("filter", &filter, "", "Only runs matching this filter expression (see README)");
  fs.text("sort", &sort, "", "Sort runs by these keys, comma-separated; -KEY for descending");
  auto rest = fs.parse(args);
  if (!rest) return printOptionStop(rest.error());
  if (!rest->empty()) return unexpectedArgument(rest->front(), "did you mean --project " + rest->front() + "?");
  std::optional<store::RunQuery> query;
  // The query is checked before the store is opened, so a bad filter or sort key fails early.
  if (!filter.empty() || !sort.empty()) {
    query = queryOf(filter, sort);
    if (!query) return 1;
  }
  std::string logdir = where.resolvedLogDir();
  auto st = where.open();
  if (!st) {
    std::fprintf(stderr, "Error: %s\n", displayText(st.error().message()).c_str());
    return 1;
  }
  // A query takes precedence, with or without a project; otherwise the project name decides. The
  // status is kept rather than returned at once so that the output is flushed and the store closed
  // first.
  int status = query            ? findRuns(**st, project, *query, json)
               : project.empty() ? listProjects(**st, logdir, json)
                                 : listRuns(**st, project, json);
  std::cout.flush();
  (*st)->Close();
  return status;
}

}  // namespace ovk::cli

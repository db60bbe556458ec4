/*
 * Builds a table with one row per run of a project and writes it out. Each run first becomes a map
 * from column name to cell, because runs need not share configuration keys or metrics. Once every
 * run is read, the union of those names fixes the columns and the maps are laid out along them, so
 * a storage error stops the work before any output.
 */
#include <set>

#include <fmt/format.h>

#include "cli/exports.h"
#include "common/json_writer.h"

namespace ovk::cli {

namespace {

using Row = std::map<std::string, Cell>;

// These names must match the keys runRow sets: a key that is neither listed here nor prefixed
// "config." or "metric." gets no column.
const std::vector<std::string> kRunColumns{"id", "name", "status", "tags", "started", "ended", "duration"};

Cell timeCell(const Time& t) { return t.isZero() ? Cell() : Cell(t.inUTC().rfc3339()); }

Cell configCell(const Json& v) {
  if (v.is_null()) return Cell();
  if (v.is_string()) return v.get<std::string>();
  // Integers also pass is_number, so they are tested first; otherwise they would be turned into
  // floating point.
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return std::string(v.get<bool>() ? "true" : "false");
  return encodeJson(v);
}

void addConfig(Row& row, const std::string& prefix, const Json& v) {
  // An empty object is treated as a leaf, since recursing into it would add no cell and the key
  // would vanish. {"opt": {"lr": 0.1}} ends up in "config.opt.lr".
  if (!v.is_object() || v.empty()) {
    row[prefix] = configCell(v);
    return;
  }
  for (auto it = v.begin(); it != v.end(); ++it) addConfig(row, prefix + "." + it.key(), *it);
}

Status addMetrics(Row& row, store::Storage& st, const store::Run& run) {
  for (const auto& [name, value] : run.LatestMetrics) row["metric." + name + ".latest"] = value;
  auto summary = st.GetMetricsSummary(Deadline(), run.ID.str());
  // A run without a metrics summary is no failure: it keeps the latest values set above and has no
  // minimum or maximum cells.
  if (!summary) return summary.error().is(ErrorKind::NotFound) ? Status() : fail(summary.error());
  for (const auto& m : summary->Metrics.value_or(std::vector<store::MetricSummary>{})) {
    row["metric." + m.Name + ".min"] = m.MinValue;
    row["metric." + m.Name + ".max"] = m.MaxValue;
  }
  return {};
}

Result<Row> runRow(store::Storage& st, const store::Run& run) {
  Row row;
  row["id"] = run.ID.str();
  row["name"] = run.Name;
  row["status"] = run.Status;
  // Without tags the key is left unset, which gives an empty cell and not the text "[]".
  if (!run.Tags.empty()) {
    JsonWriter w;
    w.beginArray();
    for (const auto& t : run.Tags) w.value(t);
    row["tags"] = w.endArray().take();
  }
  row["started"] = timeCell(run.StartedAt);
  if (run.EndedAt) row["ended"] = timeCell(*run.EndedAt);
  if (run.DurationSeconds) row["duration"] = *run.DurationSeconds;
  for (const auto& [key, value] : run.Config) addConfig(row, "config." + key, value);
  OVK_TRY(addMetrics(row, st, run));
  return row;
}

Status requireProject(store::Storage& st, std::string_view project) {
  auto projects = OVK_TRY(st.ListProjects(Deadline()));
  for (const auto& p : projects)
    if (p.Slug == project) return {};
  return fail(Error(fmt::format("project not found: {}", project), ErrorKind::NotFound));
}

}  // namespace

Result<ProjectTable> projectTable(store::Storage& st, std::string_view project) {
  // Looked up first, so that an unknown project is reported as such whatever ListRuns does with
  // its name.
  OVK_TRY(requireProject(st, project));
  auto runs = OVK_TRY(st.ListRuns(Deadline(), project, store::RunListOptions{}));
  std::vector<Row> rows;
  // The set drops duplicates and sorts the names, which puts "config." before "metric." and,
  // within one metric, latest before max before min.
  std::set<std::string> more;
  for (const auto& run : runs.value_or(std::vector<store::Run>{})) {
    rows.push_back(OVK_TRY(runRow(st, run)));
    for (const auto& [column, cell] : rows.back())
      if (column.starts_with("config.") || column.starts_with("metric.")) more.insert(column);
  }
  ProjectTable table{kRunColumns, {}};
  table.columns.insert(table.columns.end(), more.begin(), more.end());
  for (auto& row : rows) {
    auto& cells = table.rows.emplace_back();
    // Cells can be moved out because column names do not repeat and the maps are not read again.
    for (const auto& column : table.columns) cells.push_back(row.contains(column) ? std::move(row[column]) : Cell());
  }
  return table;
}

Status writeTable(const ProjectTable& table, TableFormat format, Output& out) {
  std::string text;
  documents::appendHeader(text, format, table.columns);
  for (const auto& row : table.rows) documents::appendRow(text, format, table.columns, row);
  return out.write(text);
}

}  // namespace ovk::cli

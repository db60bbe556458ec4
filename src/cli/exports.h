#pragma once
// The project table of `ovk export` (its samples table is documents/sample_export.h).
// Everything that can fail for a reason other than the output itself is checked before
// anything is written.
#include <string>
#include <vector>

#include "cli/output.h"
#include "documents/export_table.h"
#include "store/storage.h"

namespace ovk::cli {

using documents::Cell;
using documents::TableFormat;

// One row per run of a project, newest start first: id, name, status, tags (a JSON array,
// empty when none), started, ended (RFC 3339 in UTC, empty when unknown), duration
// (seconds); then the sorted union of every run's configuration keys, flattened, as
// "config.KEY" (nested objects give dotted keys "config.opt.lr"; lists and empty objects
// are JSON text, true/false as text, null as an empty cell); then for each metric of any
// run, by name, "metric.NAME.latest", "metric.NAME.max" and "metric.NAME.min". A cell a
// run has no value for is empty. An unknown project is a NotFound error.
struct ProjectTable {
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;
};
Result<ProjectTable> projectTable(store::Storage& st, std::string_view project);
Status writeTable(const ProjectTable& table, TableFormat format, Output& out);

}  // namespace ovk::cli

#pragma once
// Documents of the JSON API that the console commands write too (`ovk ls --json`, the data
// of `ovk report`), written here once so that both give the same bytes for the same log
// directory. The other documents they write are store records, written by store::writeJson.
#include <map>
#include <span>
#include <string>
#include <vector>

#include "common/json_writer.h"
#include "store/records.h"
#include "store/run_diff.h"
#include "store/storage.h"

namespace ovk::documents {

// The body of GET /api/v1/projects: {"projects": [...]}, each local project as
// {"last_updated", "name", "run_count", "slug", "source": "local"} in the store's order,
// then `moreEntries` (objects already encoded by the writer, such as the cloud's apps) as
// they are. "projects" is null, not [], when there is no entry at all.
void writeProjectList(JsonWriter& w, const std::vector<store::Project>& local,
                      std::span<const std::string> moreEntries = {});

// The body of GET /api/v1/runs/ID/metrics: {"metrics": [name...]}, null for an absent list.
void writeMetricNames(JsonWriter& w, const store::NullableList<std::string>& names);
// The body of GET /api/v1/runs/ID/metrics/latest: {name: value} by name.
void writeLatestMetrics(JsonWriter& w, const std::map<std::string, double>& latest);
// The body of GET /api/v1/runs/ID/continuations: {"continuations": [...]}.
void writeContinuations(JsonWriter& w, const std::vector<store::Continuation>& list);
// The body of GET /api/v1/runs/ID/metrics/NAME: {"metric", "name", "points": [{"step",
// "value", "time"}]}, times in whole seconds.
void writeMetricSeries(JsonWriter& w, std::string_view name, const std::vector<store::MetricPoint>& points);

// The body of GET /api/v1/diff for runs already found: {"runs": [id...], "config": [{"key",
// "values"}], "metrics": [{"name", "latest", "min", "max", "count"}]}, each list one entry per
// run, null where a run lacks it; every configuration key with `all`, else those that differ.
// A run whose metrics cannot be read counts as one without metrics.
void writeRunsDiff(JsonWriter& w, store::Storage& st, const Deadline& deadline, const std::vector<store::Run>& runs,
                   bool all);

}  // namespace ovk::documents

#pragma once
// What differs between runs: their configurations flattened to dotted keys, compared key by
// key, and each metric's aggregates side by side. Shared by `ovk diff` and the diff endpoint.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/json_reader.h"
#include "store/run_filter.h"

namespace ovk::store {

// One configuration key: each run's value in run order, none where a run lacks the key (a
// null value is there, and differs from a missing one).
struct ConfigDifference {
  std::string key;
  std::vector<std::optional<Json>> values;
};

// One metric: each run's aggregates in run order, none where a run lacks the metric.
struct MetricComparison {
  std::string name;
  std::vector<std::optional<MetricFacts>> values;
};

struct RunDiff {
  std::vector<ConfigDifference> config;  // ascending by key
  std::vector<MetricComparison> metrics;  // ascending by name; every metric of any run
};

// Compares runs given their configurations and metric aggregates (one entry per run, in
// the same order). Keys whose values are equal in every run (numbers compared as numbers,
// a missing key equal only to another missing one) are left out unless `all`.
RunDiff diffRuns(const std::vector<JsonMap>& configs, const std::vector<std::map<std::string, MetricFacts>>& metrics,
                 bool all);

}  // namespace ovk::store

/*
 * Builds the comparison in two passes of one shape: gather the union of keys over the runs in a
 * sorted set, then look each key up in every run to fill one slot per run. Configurations pass
 * through flattenConfig first, and rows equal in every run may be dropped, while metric rows are
 * kept whatever `all` says.
 */
#include "store/run_diff.h"

#include <algorithm>
#include <set>

namespace ovk::store {

RunDiff diffRuns(const std::vector<JsonMap>& configs, const std::vector<std::map<std::string, MetricFacts>>& metrics,
                 bool all) {
  RunDiff d;
  std::vector<std::map<std::string, Json>> flat;
  std::set<std::string> keys;
  for (const auto& c : configs) {
    flat.push_back(flattenConfig(c));
    for (const auto& [k, v] : flat.back()) keys.insert(k);
  }
  for (const auto& key : keys) {
    ConfigDifference row{key, {}};
    for (const auto& f : flat) {
      auto it = f.find(key);
      row.values.push_back(it == f.end() ? std::nullopt : std::optional<Json>(it->second));
    }
    // The first slot exists because a key comes from at least one configuration. An absent value
    // equals only another absent one, so a key that one run lacks counts as a difference.
    bool same = std::all_of(row.values.begin(), row.values.end(), [&](const auto& v) { return v == row.values[0]; });
    if (all || !same) d.config.push_back(std::move(row));
  }
  std::set<std::string> names;
  for (const auto& m : metrics)
    for (const auto& [name, facts] : m) names.insert(name);
  for (const auto& name : names) {
    MetricComparison row{name, {}};
    for (const auto& m : metrics) {
      auto it = m.find(name);
      row.values.push_back(it == m.end() ? std::nullopt : std::optional<MetricFacts>(it->second));
    }
    d.metrics.push_back(std::move(row));
  }
  return d;
}

}  // namespace ovk::store

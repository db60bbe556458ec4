#pragma once
// Parameter importance: over the runs a filter selects, how much each configuration key
// that varies goes with one metric, by two measures: Spearman's rank correlation, and the
// share of a gradient-boosted tree model's gain (XGBoost) that splits on the key. One
// computation behind every surface that shows it, so they all show the same numbers.
//
// Rules, in the order they apply:
//  - Runs: those of `project` (every project when empty) that satisfy `filter` (and are
//    among `Runs` when it is given, which a filter of many ids could not say), read as
//    Storage::FindRuns reads them (a bad filter is the filter language's Invalid error).
//    A run takes part when the metric's aggregate is a finite number: `latest` (the value
//    at the highest step), `min` or `max`, from the metrics index (run_filter.h
//    MetricFacts); `runs` counts those.
//  - Shortfall: when no selected run has the metric the answer says NoMetric, and with
//    fewer than kMinImportanceRuns runs TooFewRuns; `params` is then empty. Neither is an
//    error, so that a caller can say why there are no numbers.
//  - Parameters: the runs' configurations flattened (flattenConfig), each key named
//    `config.KEY`. A key takes part when its present values are not all equal (a run may
//    lack it: a missing value). A key whose present values are all numbers is numeric;
//    any other is categorical, its values compared by their text (strings as they are,
//    other values by their JSON text, so false before true).
//  - correlation: Spearman's rank correlation between the key and the metric over the runs
//    that have the key, ties given their average rank; categorical values ranked in their
//    text order. Null with fewer than 3 such runs or when either side is constant there.
//  - importance: an XGBoost regression (squared error, 50 rounds, depth 3, learning rate
//    0.3, `hist` trees, one thread, fixed random state: the same runs give the same
//    numbers) of the metric, standardized (mean 0, standard deviation 1, so that its scale
//    does not matter), on every key, a numeric key as one column, a categorical key
//    one-hot (one column per value), a missing value as missing. A key's importance is the
//    total gain of the splits on its columns over the total gain of all splits, so the
//    importances sum to 1 (all 0 when the model makes no split).
//  - Order: by importance, highest first, then by |correlation| (null last), then by key.
//  - Without XGBoost (the Windows cross build, where src/store/CMakeLists.txt compiles
//    gain_model_none.cpp in place of gain_model.cpp; importanceModelAvailable() says which)
//    every importance is null and the order starts at |correlation|; correlations are the
//    same.
//
// Storage::ParamImportance (storage.h) computes it; this header holds the records.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace ovk {
class JsonWriter;
}

namespace ovk::store {

constexpr int64_t kMinImportanceRuns = 5;

// Which value of each run's metric is compared.
enum class MetricAgg { Latest, Min, Max };
// "latest", "min" or "max"; "" is latest. Anything else is Invalid
// "agg must be latest, min or max".
Result<MetricAgg> parseMetricAgg(std::string_view text);
std::string_view metricAggName(MetricAgg agg);

// What ParamImportance computes.
struct ImportanceQuery {
  std::string Metric;
  MetricAgg Agg = MetricAgg::Latest;
  std::string Filter;  // a filter expression; "" selects every run
  std::optional<std::vector<std::string>> Runs;  // when present, only these of the selected runs (ids)
};

struct ParamScore {
  std::string Key;                    // "config.lr"
  std::optional<double> Importance;   // null without the model
  std::optional<double> Correlation;  // null as in the rules
};

// Why an answer has no numbers.
enum class ImportanceShortfall { None, NoMetric, TooFewRuns };

struct ParamImportance {
  std::string Metric;
  MetricAgg Agg = MetricAgg::Latest;
  int64_t Runs = 0;  // runs with the metric
  std::vector<ParamScore> Params;
  ImportanceShortfall Shortfall = ImportanceShortfall::None;
};

// True where the build has XGBoost; elsewhere importances are null.
bool importanceModelAvailable();

// {"metric": M, "agg": "latest", "runs": n, "params": [{"key": "config.lr", "importance": x,
// "correlation": r}]}, and with a shortfall a last member "reason": "no_metric" or
// "too_few_runs" (params then []).
void writeJson(JsonWriter& w, const ParamImportance& answer);

// Spearman's rank correlation of two equally long lists, ties by average rank; nothing for
// fewer than 3 pairs or a constant side.
std::optional<double> spearman(const std::vector<double>& x, const std::vector<double>& y);

}  // namespace ovk::store

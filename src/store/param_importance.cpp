// Parameter importance: the rules are in param_importance.h.
#include "store/param_importance.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "common/json_writer.h"
#include "store/gain_model.h"
#include "store/run_records.h"
#include "store/storage.h"

namespace ovk::store {

// Ranks configuration keys by how strongly they go with a metric across a set of runs, and writes
// the answer as JSON. GetParamImportance keeps the runs whose aggregate is finite and gathers two
// parallel lists, flattened configurations and metric values, where one index means one run
// throughout. scoresOf turns these into varying parameters, a rank correlation for each and a
// table for the gain model, then folds the model's per-column shares back onto the parameters and
// sorts. Parameters hold pointers into the configurations, so those must outlive the scoring. Too
// little data is reported as a shortfall in a successful answer, not as an error.
Result<MetricAgg> parseMetricAgg(std::string_view text) {
  if (text.empty() || text == "latest") return MetricAgg::Latest;
  if (text == "min") return MetricAgg::Min;
  if (text == "max") return MetricAgg::Max;
  return fail("agg must be latest, min or max", ErrorKind::Invalid);
}

// Latest falls to the default branch, so a value outside the enumerators is also written as
// "latest".
std::string_view metricAggName(MetricAgg agg) {
  switch (agg) {
    case MetricAgg::Min: return "min";
    case MetricAgg::Max: return "max";
    default: return "latest";
  }
}

namespace {

// Average ranks from 1, equal values sharing the mean of their places.
std::vector<double> ranks(const std::vector<double>& v) {
  // Holds positions into `v`, sorted by value, so that each rank can be written back at its
  // original place.
  std::vector<size_t> order(v.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return v[a] < v[b]; });
  std::vector<double> out(v.size());
  for (size_t i = 0; i < order.size();) {
    size_t j = i;
    while (j + 1 < order.size() && v[order[j + 1]] == v[order[i]]) j++;
    // Positions i to j are zero-based and hold equal values, so their mean place plus 1 is the
    // shared rank. For {5, 1, 5} the 1 gets rank 1 and both 5s, at positions 1 and 2, get 2.5.
    double r = double(i + j) / 2 + 1;
    for (size_t k = i; k <= j; k++) out[order[k]] = r;
    i = j + 1;
  }
  return out;
}

}  // namespace

std::optional<double> spearman(const std::vector<double>& x, const std::vector<double>& y) {
  if (x.size() < 3 || x.size() != y.size()) return std::nullopt;
  auto rx = ranks(x), ry = ranks(y);
  // Ties share the mean of their places, which leaves the sum of ranks unchanged, so (n + 1) / 2
  // is the mean of both sides with or without ties.
  double n = double(x.size()), mean = (n + 1) / 2;
  double sxy = 0, sxx = 0, syy = 0;
  for (size_t i = 0; i < rx.size(); i++) {
    sxy += (rx[i] - mean) * (ry[i] - mean);
    sxx += (rx[i] - mean) * (rx[i] - mean);
    syy += (ry[i] - mean) * (ry[i] - mean);
  }
  // A constant side has every rank equal to the mean, and dividing by its zero spread would give
  // NaN.
  if (sxx == 0 || syy == 0) return std::nullopt;
  return sxy / std::sqrt(sxx * syy);
}

namespace {

// One configuration key over the runs: each run's value (null when it lacks the key).
struct Param {
  std::string key;
  // Indexed by run and not owned: the pointers lead into the configurations given to paramsOf.
  std::vector<const Json*> values;
  bool numeric = true;
  std::vector<std::string> categories;  // a categorical key's distinct texts, in order
};

std::string textOf(const Json& v) { return v.is_string() ? v.get<std::string>() : encodeJson(v); }

// The keys of the runs' flattened configurations that vary.
std::vector<Param> paramsOf(const std::vector<std::map<std::string, Json>>& configs) {
  std::map<std::string, Param> byKey;
  for (size_t r = 0; r < configs.size(); r++)
    for (const auto& [key, value] : configs[r]) {
      Param& p = byKey[key];
      // Sized for all runs at once, so that the index stays the run's number and runs without the
      // key remain null.
      p.values.resize(configs.size(), nullptr);
      p.values[r] = &value;
    }
  std::vector<Param> out;
  for (auto& [key, p] : byKey) {
    p.key = "config." + key;
    p.values.resize(configs.size(), nullptr);
    const Json* first = nullptr;
    bool varies = false;
    for (const Json* v : p.values) {
      if (!v) continue;
      // One present value that is not a number makes the whole key categorical; missing values do
      // not count.
      if (!v->is_number()) p.numeric = false;
      if (!first) first = v;
      else if (*v != *first) varies = true;
    }
    // Values 0.1, 0.1 and missing do not vary, so absence alone never brings a key in.
    if (!varies) continue;
    if (!p.numeric) {
      for (const Json* v : p.values)
        if (v) p.categories.push_back(textOf(*v));
      // codeOf searches this list by bisection and uses the position as the code, so it must be
      // sorted and free of duplicates.
      std::sort(p.categories.begin(), p.categories.end());
      p.categories.erase(std::unique(p.categories.begin(), p.categories.end()), p.categories.end());
    }
    out.push_back(std::move(p));
  }
  return out;
}

// A run's value of a parameter as a number: the value, or a category's place; NaN when
// missing.
double codeOf(const Param& p, size_t run) {
  const Json* v = p.values[run];
  if (!v) return NAN;
  if (p.numeric) return v->get<double>();
  auto& c = p.categories;
  // The text is always found, since paramsOf collected the categories from these same values. With
  // {"adam", "sgd"}, "sgd" gives 1.
  return double(std::lower_bound(c.begin(), c.end(), textOf(*v)) - c.begin());
}

std::optional<double> correlationOf(const Param& p, const std::vector<double>& metric) {
  std::vector<double> x, y;
  // Runs lacking the key are dropped from both lists together, which keeps the pairs aligned and
  // NaN out of the ranking.
  for (size_t r = 0; r < metric.size(); r++)
    if (p.values[r]) {
      x.push_back(codeOf(p, r));
      y.push_back(metric[r]);
    }
  return spearman(x, y);
}

// The model's table: a numeric key one column, a categorical key one column per category
// (1 for the run's category, 0 for the others, missing for all when the run lacks the key).
// `owner[c]` is the parameter of column c.
detail::Table tableOf(const std::vector<Param>& params, size_t runs, std::vector<size_t>& owner) {
  std::vector<std::optional<size_t>> category;  // of each column; none for a numeric key's
  for (size_t k = 0; k < params.size(); k++) {
    size_t n = params[k].numeric ? 1 : params[k].categories.size();
    for (size_t c = 0; c < n; c++) {
      owner.push_back(k);
      category.push_back(params[k].numeric ? std::nullopt : std::optional<size_t>(c));
    }
  }
  // Cells are stored row by row, one row per run; `owner` must arrive empty, because its final
  // size is taken as the number of columns.
  detail::Table t{std::vector<float>(runs * owner.size()), runs, owner.size()};
  size_t col = 0;
  for (size_t k = 0; k < params.size(); k++) {
    size_t first = col;
    // Moves past the columns of parameter k, which the first loop laid out side by side, leaving
    // them as first to col - 1.
    for (; col < owner.size() && owner[col] == k; col++) {}
    for (size_t r = 0; r < runs; r++) {
      double code = codeOf(params[k], r);
      for (size_t c = first; c < col; c++) {
        // A NaN code skips the one-hot step and is stored as NaN in each of the key's columns.
        // Otherwise, with categories {"adam", "sgd"}, a run with "sgd" has code 1 and gets the
        // cells 0 and 1.
        bool onehot = category[c] && !std::isnan(code);
        t.cells[r * t.cols + c] = float(onehot ? (code == double(*category[c]) ? 1 : 0) : code);
      }
    }
  }
  return t;
}

bool moreImportant(const ParamScore& a, const ParamScore& b) {
  // A missing importance counts as 0, so without model results all keys tie here and the
  // correlation decides.
  double ia = a.Importance.value_or(0), ib = b.Importance.value_or(0);
  if (ia != ib) return ia > ib;
  if (a.Correlation.has_value() != b.Correlation.has_value()) return a.Correlation.has_value();
  // Strength counts, not direction: -0.9 comes before 0.5.
  if (a.Correlation && std::abs(*a.Correlation) != std::abs(*b.Correlation))
    return std::abs(*a.Correlation) > std::abs(*b.Correlation);
  return a.Key < b.Key;
}

// The scores of every parameter that varies over runs with these configurations and
// metric values.
// The metric as distances from its mean in standard deviations, so that the model's gains
// do not depend on its scale (a metric of 1e-5 would split no better than rounding).
std::vector<float> standardized(const std::vector<double>& metric) {
  // Needs at least one value; the minimum run count checked in GetParamImportance ensures it.
  double mean = std::accumulate(metric.begin(), metric.end(), 0.0) / double(metric.size());
  double sq = 0;
  for (double v : metric) sq += (v - mean) * (v - mean);
  double sd = std::sqrt(sq / double(metric.size()));
  std::vector<float> out;
  // A constant metric has no deviation to divide by and becomes all zeros.
  for (double v : metric) out.push_back(sd > 0 ? float((v - mean) / sd) : 0.0f);
  return out;
}

Result<std::vector<ParamScore>> scoresOf(const std::vector<std::map<std::string, Json>>& configs,
                                         const std::vector<double>& metric) {
  auto params = paramsOf(configs);
  std::vector<ParamScore> out;
  // `out` keeps the order of `params` until the final sort, so an index from `owner` fits both.
  for (const auto& p : params) out.push_back(ParamScore{p.key, std::nullopt, correlationOf(p, metric)});
  std::vector<size_t> owner;
  auto table = tableOf(params, metric.size(), owner);
  if (table.cols > 0) {
    std::vector<float> labels = standardized(metric);
    if (auto shares = OVK_TRY(detail::gainShares(table, labels))) {
      // Set to zero first so that shares can be added and a key without any gain shows 0, not
      // null. When the model gives no shares, this is skipped and importances stay null.
      for (auto& s : out) s.Importance = 0.0;
      // Sums the one-hot columns of a key: shares of 0.2 and 0.1 for its two categories give it
      // 0.3.
      for (size_t c = 0; c < shares->size(); c++) *out[owner[c]].Importance += (*shares)[c];
    }
  }
  std::sort(out.begin(), out.end(), moreImportant);
  return out;
}

std::optional<double> aggregateOf(const MetricFacts& f, MetricAgg agg) {
  switch (agg) {
    case MetricAgg::Min: return f.min;
    case MetricAgg::Max: return f.max;
    default: return f.latest;
  }
}

}  // namespace

Result<ParamImportance> Storage::GetParamImportance(const Deadline& deadline, std::string_view project,
                                                    const ImportanceQuery& query) {
  RunQuery selection;
  if (!query.Filter.empty()) selection.Filter = OVK_TRY(RunFilter::Parse(query.Filter));
  selection.Runs = query.Runs;
  ParamImportance out{query.Metric, query.Agg, 0, {}, ImportanceShortfall::None};
  std::vector<std::map<std::string, Json>> configs;
  std::vector<double> metric;
  for (const Candidate& c : OVK_TRY(candidates(deadline, project, selection, true))) {
    auto facts = c.metrics->byName.find(query.Metric);
    if (facts == c.metrics->byName.end()) continue;
    auto value = aggregateOf(facts->second, query.Agg);
    // A NaN would break the ordering in ranks, and any non-finite value would spoil the mean in
    // standardized.
    if (!value || !std::isfinite(*value)) continue;
    // Appended together with the metric value, after every skip, so that both lists keep the same
    // run at the same index.
    configs.push_back(flattenConfig(c.record->meta.run.Config));
    metric.push_back(*value);
  }
  // Checked before the shortfall is decided, so an expired deadline gives an error and not an
  // answer.
  if (deadline.expired()) return fail(deadline.error());
  out.Runs = int64_t(metric.size());
  if (metric.empty()) out.Shortfall = ImportanceShortfall::NoMetric;
  else if (out.Runs < kMinImportanceRuns) out.Shortfall = ImportanceShortfall::TooFewRuns;
  else out.Params = OVK_TRY(scoresOf(configs, metric));
  return out;
}

void writeJson(JsonWriter& w, const ParamImportance& a) {
  w.beginObject().field("metric", a.Metric).field("agg", metricAggName(a.Agg)).field("runs", a.Runs);
  w.key("params").beginArray();
  for (const auto& p : a.Params) {
    w.beginObject().field("key", p.Key).key("importance");
    // Both measures are written for every parameter, as null when absent, so each entry has the
    // same members.
    p.Importance ? w.value(*p.Importance) : w.null();
    w.key("correlation");
    p.Correlation ? w.value(*p.Correlation) : w.null();
    w.endObject();
  }
  w.endArray();
  if (a.Shortfall == ImportanceShortfall::NoMetric) w.field("reason", "no_metric");
  if (a.Shortfall == ImportanceShortfall::TooFewRuns) w.field("reason", "too_few_runs");
  w.endObject();
}

}  // namespace ovk::store

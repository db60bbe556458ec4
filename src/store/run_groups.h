#pragma once
// Grouped curves: the runs a filter selects, grouped by the value of one field of the filter
// language, and for one metric each group's mean, median, lowest, highest and standard
// deviation over a common step grid. One computation behind every surface that draws
// groups, so they all show the same numbers.
//
// Rules, in the order they apply:
//  - Runs: those of `project` (every project when empty) that satisfy `filter` (and are
//    among `Runs` when it is given, which a filter of many ids could not say), read as
//    Storage::FindRuns reads them. A bad filter or group key is the filter language's
//    Invalid error (run_filter.h).
//  - Groups: runs with equal values of `by` (RunField::value: a configuration value as it
//    is, `tag` as the run's whole list of tags, null when the run lacks the field) form one
//    group, ordered as RunField orders its values (missing last). Only runs with at least
//    one sample of the metric at a step take part; a group left without runs is dropped.
//    A group's runs are listed in FindRuns' default order (newest start first).
//  - A run's curve: its samples in step order, read through the min/max reduction of
//    storage.h (Downsample::MinMax) with 4 x max_points + 2 points, so a run of millions
//    of samples costs what a short one does; a run no longer than that is read whole.
//    Samples whose value is not a finite number are left out; at a step logged more than
//    once, the last of its samples counts. Between two samples the curve is the straight
//    line through them. The curve covers
//    only its first to its last step: it is never extended beyond them.
//  - Grid: up to max_points steps (clamped to 2..10,000; 0 means 500) spread evenly over
//    the union of the runs' ranges, lo to hi: with G = min(max_points, hi - lo + 1), step
//    j is lo + round(j * (hi - lo) / (G - 1)); every step when the range is short.
//  - A point: at a grid step, only the group's runs whose curve covers the step count; `n`
//    is how many. mean, median (the mean of the two middle values for an even n), min,
//    max, and std, the population standard deviation (divided by n, so one run gives 0).
//    A step no run of the group covers has no point.
//
// Storage::GroupRuns (storage.h) computes them; this header holds the records and the curve
// and grid rules on their own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_reader.h"
#include "store/records.h"

namespace ovk {
class JsonWriter;
}

namespace ovk::store {

// What GroupRuns computes.
struct GroupQuery {
  std::string Metric;     // the metric's name
  std::string By;         // an operand of the filter language: `config.optimizer`, `tag`, `status`
  std::string Filter;     // a filter expression; "" selects every run
  int64_t MaxPoints = 0;  // the grid's size, as in the rules
  std::optional<std::vector<std::string>> Runs;  // when present, only these of the selected runs (ids)
};

// One grid step of a group.
struct GroupPoint {
  int64_t Step = 0;
  double Mean = 0, Median = 0, Min = 0, Max = 0, Std = 0;
  int64_t N = 0;  // the group's runs covering the step
};

struct RunGroup {
  Json Key;                      // the group's value of `by` (null: runs without it)
  std::vector<std::string> Runs;  // run identifiers
  std::vector<GroupPoint> Points;  // in step order
};

struct RunGroups {
  std::string Metric;
  std::string By;
  std::vector<RunGroup> Groups;
};

// {"metric": M, "by": KEY, "groups": [{"key": value, "runs": [ids], "points": [{"step",
// "mean", "median", "min", "max", "std", "n"}]}]}
void writeJson(JsonWriter& w, const RunGroups& groups);

// The curve and grid rules on their own, for tests and callers that hold series already.
namespace groups {

// A run's curve: steps strictly increasing, one value each.
struct Curve {
  std::vector<int64_t> steps;
  std::vector<double> values;
};
// The curve of samples in step order: of samples at the same step the last counts.
Curve curveOf(const std::vector<MetricPoint>& samples);
// The curve's value at `step`; NaN outside its first to last step.
double valueAt(const Curve& curve, int64_t step);
// The grid steps over lo..hi for `maxPoints` (already clamped).
std::vector<int64_t> gridSteps(int64_t lo, int64_t hi, int64_t maxPoints);
// The points of one group's curves over `grid`.
std::vector<GroupPoint> pointsOf(const std::vector<Curve>& curves, const std::vector<int64_t>& grid);

}  // namespace groups

}  // namespace ovk::store

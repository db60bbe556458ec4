// Grouped curves: the rules are in run_groups.h.
#include "store/run_groups.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "common/json_writer.h"
#include "store/metrics_store.h"
#include "store/run_records.h"
#include "store/storage.h"

namespace ovk::store {

namespace groups {

// Needs samples in step order, since each is compared only with the last step kept. The steps come
// out strictly increasing, which the binary searches and the division in at() depend on.
Curve curveOf(const std::vector<MetricPoint>& samples) {
  Curve c;
  c.steps.reserve(samples.size());
  c.values.reserve(samples.size());
  for (const auto& s : samples) {
    // Dropped before the repeat check, so a NaN never replaces a number: (5, 1.0) then (5, NaN)
    // keeps 1.0, while (5, 1.0) then (5, 2.0) keeps 2.0.
    if (!std::isfinite(s.Value)) continue;
    if (!c.steps.empty() && c.steps.back() == s.Step) {
      c.values.back() = s.Value;
      continue;
    }
    c.steps.push_back(s.Step);
    c.values.push_back(s.Value);
  }
  return c;
}

namespace {

// The curve at `step`, where sample i is the first at or after it and `step` is within the
// curve's steps.
double at(const Curve& c, size_t i, int64_t step) {
  // An exact hit must return here: at the curve's first step i is 0 and there is no sample i - 1
  // to interpolate from.
  if (c.steps[i] == step) return c.values[i];
  // With samples (10, 1.0) and (20, 3.0), step 15 gives t = 0.5 and the value 2.0.
  double t = double(step - c.steps[i - 1]) / double(c.steps[i] - c.steps[i - 1]);
  return c.values[i - 1] + t * (c.values[i] - c.values[i - 1]);
}

bool covers(const Curve& c, int64_t step) {
  return !c.steps.empty() && step >= c.steps.front() && step <= c.steps.back();
}

}  // namespace

double valueAt(const Curve& c, int64_t step) {
  if (!covers(c, step)) return std::numeric_limits<double>::quiet_NaN();
  return at(c, size_t(std::lower_bound(c.steps.begin(), c.steps.end(), step) - c.steps.begin()), step);
}

std::vector<int64_t> gridSteps(int64_t lo, int64_t hi, int64_t maxPoints) {
  if (hi < lo) return {};
  // The span in floating point: lo and hi may be any 64-bit steps.
  double span = double(hi) - double(lo);
  // A short range gets every step: 3..5 with 500 points gives g = 3. Comparing before the cast
  // keeps a huge span from being converted to int64_t.
  int64_t g = span + 1 < double(maxPoints) ? int64_t(span) + 1 : maxPoints;
  if (g == 1) return {lo};
  std::vector<int64_t> out;
  out.reserve(size_t(g));
  for (int64_t j = 0; j < g; j++) {
    // For 0..10 with 5 points the offsets 0, 2.5, 5 and 7.5 round to 0, 3, 5 and 8; the last step
    // is hi itself, not a rounded product.
    int64_t s = j == g - 1 ? hi : lo + int64_t(std::llround(double(j) * span / double(g - 1)));
    // Keeps the grid strictly increasing for the search and forward walk in pointsOf.
    if (out.empty() || s > out.back()) out.push_back(s);
  }
  return out;
}

namespace {

// The statistics of the values at one step (reordered in place).
GroupPoint statsOf(int64_t step, std::vector<double>& v) {
  GroupPoint p;
  p.Step = step;
  p.N = int64_t(v.size());
  double sum = 0;
  p.Min = p.Max = v[0];
  for (double x : v) {
    sum += x;
    p.Min = std::min(p.Min, x);
    p.Max = std::max(p.Max, x);
  }
  p.Mean = sum / double(v.size());
  double sq = 0;
  for (double x : v) sq += (x - p.Mean) * (x - p.Mean);
  p.Std = std::sqrt(sq / double(v.size()));
  size_t mid = v.size() / 2;
  // Puts only the middle value in its sorted place, with nothing larger before it. For an even
  // count the other middle value is then the largest of the front half: {4, 1, 3, 2} gives 3 and
  // 2, so the median is 2.5.
  std::nth_element(v.begin(), v.begin() + mid, v.end());
  p.Median = v[mid];
  if (v.size() % 2 == 0) p.Median = (p.Median + *std::max_element(v.begin(), v.begin() + mid)) / 2;
  return p;
}

}  // namespace

std::vector<GroupPoint> pointsOf(const std::vector<Curve>& curves, const std::vector<int64_t>& grid) {
  // Curve by curve, so that each walks only the grid steps it covers, in order.
  std::vector<std::vector<double>> values(grid.size());
  for (const Curve& c : curves) {
    if (c.steps.empty()) continue;
    size_t i = 0;  // the first sample at or after the grid step
    auto first = std::lower_bound(grid.begin(), grid.end(), c.steps.front());
    // Staying between the curve's first and last step keeps i within its samples. Since the grid
    // rises, i only moves forward, and a curve costs one pass instead of a search per grid step.
    for (auto g = first; g != grid.end() && *g <= c.steps.back(); ++g) {
      while (c.steps[i] < *g) i++;
      values[size_t(g - grid.begin())].push_back(at(c, i, *g));
    }
  }
  std::vector<GroupPoint> out;
  for (size_t j = 0; j < grid.size(); j++)
    if (!values[j].empty()) out.push_back(statsOf(grid[j], values[j]));
  return out;
}

}  // namespace groups

namespace {

constexpr int64_t kDefaultGridPoints = 500;
constexpr int64_t kMaxGridPoints = 10000;

int64_t clampGrid(int64_t maxPoints) {
  if (maxPoints == 0) return kDefaultGridPoints;
  return std::clamp<int64_t>(maxPoints, 2, kMaxGridPoints);
}

// One group while it is built: its key and its runs' identifiers and curves.
struct Building {
  Json key;
  std::vector<std::string> runs;
  std::vector<groups::Curve> curves;
};

}  // namespace

Result<RunGroups> Storage::GetRunGroups(const Deadline& deadline, std::string_view project, const GroupQuery& query) {
  RunQuery selection;
  if (!query.Filter.empty()) selection.Filter = OVK_TRY(RunFilter::Parse(query.Filter));
  selection.Runs = query.Runs;
  RunField by = OVK_TRY(RunField::Parse(query.By));
  int64_t gridPoints = clampGrid(query.MaxPoints);
  MetricSeriesOptions read;
  read.MaxPoints = 4 * gridPoints + 2;
  read.Downsample = Downsample::MinMax;

  Time wall = Time::now();
  std::vector<Building> found;
  std::map<Json, size_t> groupOf;  // a key's place in `found`
  // Start inverted, so when no run contributes a curve hi < lo still holds and gridSteps returns
  // an empty grid.
  int64_t lo = std::numeric_limits<int64_t>::max(), hi = std::numeric_limits<int64_t>::min();
  for (const Candidate& c : OVK_TRY(candidates(deadline, project, selection, true))) {
    if (deadline.expired()) return fail(deadline.error());
    if (!c.metrics->byName.contains(query.Metric)) continue;
    // Runs whose metrics FindRuns would use as they are need no database opened.
    const auto& folder = c.record->meta.folder;
    auto kept = metrics_->settledSeries(folder, c.metrics->db, c.metrics->wal, query.Metric, read);
    auto samples = kept ? Result<std::vector<MetricPoint>>(std::move(*kept))
                        : metrics_->series(deadline, folder, query.Metric, read);
    if (!samples) {
      // A passed deadline or a Pending error fails the whole call rather than returning groups
      // with runs left out; other errors skip just this run.
      if (samples.error().is(ErrorKind::DeadlineExceeded) || samples.error().is(ErrorKind::Pending))
        return fail(samples.error());
      continue;
    }
    auto curve = groups::curveOf(*samples);
    if (curve.steps.empty()) continue;
    lo = std::min(lo, curve.steps.front());
    hi = std::max(hi, curve.steps.back());
    Json key = by.value(RunFacts{&c.record->meta.run, &c.metrics->byName, wall});
    // The map copies the key, so it can still be moved into `found`. An index is stored because
    // `found` may reallocate as it grows.
    auto [place, added] = groupOf.try_emplace(key, found.size());
    if (added) found.push_back(Building{std::move(key), {}, {}});
    found[place->second].runs.push_back(c.record->meta.run.ID.str());
    found[place->second].curves.push_back(std::move(curve));
  }
  std::stable_sort(found.begin(), found.end(),
                   [&](const Building& a, const Building& b) { return by.compareKeys(a.key, b.key) < 0; });

  RunGroups out{query.Metric, query.By, {}};
  // Built after the loop, once lo and hi span all the curves, and shared so the groups' points
  // line up. A run whose samples all fall between two neighbouring grid steps adds to no point,
  // yet stays in its group's run list.
  auto grid = groups::gridSteps(lo, hi, gridPoints);
  for (auto& b : found)
    out.Groups.push_back(RunGroup{std::move(b.key), std::move(b.runs), groups::pointsOf(b.curves, grid)});
  return out;
}

// Without groups the array is still written, as "groups": [].
void writeJson(JsonWriter& w, const RunGroups& groups) {
  w.beginObject().field("metric", groups.Metric).field("by", groups.By).key("groups").beginArray();
  for (const auto& g : groups.Groups) {
    w.beginObject().field("key", g.Key).key("runs").beginArray();
    for (const auto& id : g.Runs) w.value(id);
    w.endArray().key("points").beginArray();
    for (const auto& p : g.Points)
      w.beginObject()
          .field("step", p.Step)
          .field("mean", p.Mean)
          .field("median", p.Median)
          .field("min", p.Min)
          .field("max", p.Max)
          .field("std", p.Std)
          .field("n", p.N)
          .endObject();
    w.endArray().endObject();
  }
  w.endArray().endObject();
}

}  // namespace ovk::store

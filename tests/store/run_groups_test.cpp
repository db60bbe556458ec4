// Grouped curves on real log directories: random runs logging at different intervals and
// over different ranges against a plain computation, the reference case of mixed logging
// intervals and groups whose runs end at different steps, errors, and the wire form.
#include <algorithm>
#include <cmath>
#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/json_writer.h"
#include "logdir_fixture.h"
#include "store/storage.h"

namespace ovk::store {
namespace {

using namespace testing;

// Lists of these are in logging order, so a step may appear twice; the later entry is the one that
// counts.
struct Sample {
  int64_t step;
  double value;
};

// A run folder with a configuration and the samples of metric "loss", in logging order.
void writeRun(const std::string& logdir, int k, std::string_view config, const std::vector<Sample>& samples,
              std::string_view status = "completed") {
  // The number k fixes the folder, id, name and start minute, so a higher k below 60 means a later
  // start. Groups list their runs latest start first, which is why the wire form shows run 2
  // before run 1.
  std::string dir = makeRun(logdir, "p", fmt::format("run-{:03d}", k), fmt::format("00000000-0000-4000-8000-{:012d}", k),
                            fmt::format(R"("name":"r{}","status":"{}","started_at":"2026-11-01T10:{:02d}:00Z")", k,
                                        status, k % 60));
  writeFile(dir + "/config.json", std::string(config));
  // One transaction around all inserts avoids a commit for each row. With no samples the database
  // is still created, just without rows for the metric.
  std::string sql = "BEGIN;";
  // Seventeen significant digits bring a double back exactly, so stored values equal those in
  // memory. Times rise by a second per sample, keeping a repeated step's second value the later
  // one.
  for (size_t i = 0; i < samples.size(); i++)
    sql += fmt::format("INSERT INTO metrics(name, step, value, time) VALUES ('loss', {}, {:.17g}, {});",
                       samples[i].step, samples[i].value, 1.7e9 + double(i));
  makeMetricsDb(dir + "/run.db", sql + "COMMIT;");
}

// The plain computation: a run's value at `step` by walking its samples (sorted by step,
// the last at a step counting), NaN outside its range.
double plainValueAt(std::vector<Sample> s, int64_t step) {
  // The sort has to be stable: samples at the same step must stay in logging order for the
  // overwrite below to keep the last of them.
  std::stable_sort(s.begin(), s.end(), [](const Sample& a, const Sample& b) { return a.step < b.step; });
  std::vector<Sample> u;
  for (const auto& x : s) {
    if (!u.empty() && u.back().step == x.step) u.back() = x;
    else u.push_back(x);
  }
  // A step between two samples is interpolated on a straight line: with (0, 1) and (10, 3), step 5
  // gives 1 + 2 * 5 / 10 = 2.
  for (size_t i = 0; i < u.size(); i++) {
    if (u[i].step == step) return u[i].value;
    if (i > 0 && u[i - 1].step < step && step < u[i].step)
      return u[i - 1].value + (u[i].value - u[i - 1].value) * double(step - u[i - 1].step) / double(u[i].step - u[i - 1].step);
  }
  // Reached before the first sample, after the last, or with no samples; the caller leaves such a
  // run out of that step's statistics.
  return NAN;
}

TEST(RunGroups, MatchesAPlainComputationOverRandomRuns) {
  std::mt19937 rng(7);
  for (int round = 0; round < 3; round++) {
    TempDir dir;
    const char* optimizers[] = {"adam", "sgd", "adamw"};
    std::map<std::string, std::vector<std::vector<Sample>>> byOptimizer;
    int runs = 12 + int(rng() % 10);
    for (int k = 0; k < runs; k++) {
      std::string opt = optimizers[rng() % 3];
      // Intervals of 1 to 50, starts of 0 to 199 and 1 to 150 distinct steps make runs overlap
      // only partly. A run with one step covers that step alone.
      int64_t every = 1 + rng() % 50, first = rng() % 200, count = 1 + rng() % 150;
      std::vector<Sample> samples;
      for (int64_t i = 0; i < count; i++) {
        samples.push_back({first + i * every, double(rng() % 10000) / 1000});
        // The repeat carries a new value, so an implementation that kept the first or averaged the
        // two would disagree.
        if (rng() % 20 == 0) samples.push_back({first + i * every, double(rng() % 10000) / 1000});  // logged twice
      }
      bool failed = rng() % 5 == 0;
      writeRun(dir.path(), k, fmt::format(R"({{"optimizer":"{}"}})", opt), samples, failed ? "failed" : "completed");
      // Failed runs are on disk but not in the expectation, so they must affect neither the groups
      // nor the range of the grid.
      if (!failed) byOptimizer[opt].push_back(samples);
    }
    int64_t maxPoints = 2 + rng() % 300;
    auto st = Storage::New(dir.path());
    ASSERT_TRUE(st);
    auto got = (*st)->GetRunGroups(Deadline(), "p", GroupQuery{"loss", "config.optimizer", "status = completed", maxPoints});
    ASSERT_TRUE(got) << got.error().message();

    // The range is taken over all groups together, so every group is sampled on the same steps.
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (const auto& [opt, list] : byOptimizer)
      for (const auto& s : list)
        for (const auto& x : s) lo = std::min(lo, x.step), hi = std::max(hi, x.step);
    std::vector<int64_t> grid;
    // There are never more points than whole steps in the range.
    int64_t g = std::min<int64_t>(maxPoints, hi - lo + 1);
    for (int64_t j = 0; j < g; j++) {
      // Spreads the points evenly and includes both ends: 0 to 10 with three points gives 0, 5 and
      // 10. A single point is handled apart, as g - 1 would divide by zero.
      int64_t s = g == 1 ? lo : lo + std::llround(double(j) * double(hi - lo) / double(g - 1));
      if (grid.empty() || s > grid.back()) grid.push_back(s);
    }

    // Must stop the test on a mismatch, because the loop below advances `group` once per expected
    // group without checking for the end.
    ASSERT_EQ(got->Groups.size(), byOptimizer.size());
    auto group = got->Groups.begin();
    for (const auto& [opt, list] : byOptimizer) {  // text order, as the groups come
      SCOPED_TRACE(opt);
      EXPECT_EQ(group->Key, Json(opt));
      EXPECT_EQ(group->Runs.size(), list.size());
      auto point = group->Points.begin();
      for (int64_t step : grid) {
        std::vector<double> v;
        for (const auto& s : list)
          if (double x = plainValueAt(s, step); !std::isnan(x)) v.push_back(x);
        // A step that no run in the group covers has no point at all, so `point` must stay where
        // it is.
        if (v.empty()) continue;
        ASSERT_NE(point, group->Points.end());
        SCOPED_TRACE(step);
        std::sort(v.begin(), v.end());
        double mean = 0, sq = 0;
        for (double x : v) mean += x / double(v.size());
        // The sum of squares is divided by the number of runs, not one less, so a step covered by
        // a single run has deviation 0.
        for (double x : v) sq += (x - mean) * (x - mean);
        double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
        EXPECT_EQ(point->Step, step);
        EXPECT_EQ(point->N, int64_t(v.size()));
        EXPECT_NEAR(point->Mean, mean, 1e-9);
        EXPECT_NEAR(point->Median, median, 1e-9);
        EXPECT_NEAR(point->Min, v.front(), 1e-9);
        EXPECT_NEAR(point->Max, v.back(), 1e-9);
        EXPECT_NEAR(point->Std, std::sqrt(sq / double(v.size())), 1e-9);
        ++point;
      }
      // Catches surplus points, which the loop over expected steps would not notice.
      EXPECT_EQ(point, group->Points.end());
      ++group;
    }
  }
}

// Runs logging every 10 steps at 0.85 and every 50 at 0.55 give 0.7 at every step, not a
// saw-tooth; where one run of a group ends, n drops and the mean is of those still covering.
TEST(RunGroups, MixedIntervalsAndEndingRunsKeepTheMeanSteady) {
  TempDir dir;
  auto constant = [](int64_t every, int64_t last, double v) {
    std::vector<Sample> s;
    for (int64_t step = 0; step <= last; step += every) s.push_back({step, v});
    return s;
  };
  writeRun(dir.path(), 0, R"({"opt":"a"})", constant(10, 1000, 0.85));
  // This run has no sample at step 10, where 0.55 must be interpolated; averaging only logged
  // samples would swing between 0.85 and 0.7.
  writeRun(dir.path(), 1, R"({"opt":"a"})", constant(50, 1000, 0.55));
  writeRun(dir.path(), 2, R"({"opt":"b"})", constant(10, 1000, 0.2));
  writeRun(dir.path(), 3, R"({"opt":"b"})", constant(10, 1000, 0.4));
  // Its last sample is at 71 * 7 = 497, so it no longer covers step 500.
  writeRun(dir.path(), 4, R"({"opt":"b"})", constant(7, 500, 0.9));
  auto st = Storage::New(dir.path());
  ASSERT_TRUE(st);
  // 101 points over steps 0 to 1000 fall on every tenth step.
  auto got = (*st)->GetRunGroups(Deadline(), "p", GroupQuery{"loss", "config.opt", "", 101});
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_EQ(got->Groups.size(), 2u);
  ASSERT_EQ(got->Groups[0].Points.size(), 101u);
  for (const auto& p : got->Groups[0].Points) {
    EXPECT_EQ(p.Step % 10, 0);
    EXPECT_NEAR(p.Mean, 0.7, 1e-12) << p.Step;
    EXPECT_EQ(p.N, 2);
  }
  for (const auto& p : got->Groups[1].Points) {
    bool three = p.Step <= 497;  // the last step logged every 7 steps up to 500
    EXPECT_EQ(p.N, three ? 3 : 2) << p.Step;
    // With all three runs the mean is (0.2 + 0.4 + 0.9) / 3 = 0.5, and without the one that ended
    // it is (0.2 + 0.4) / 2 = 0.3.
    EXPECT_NEAR(p.Mean, three ? 0.5 : 0.3, 1e-12) << p.Step;
  }
}

TEST(RunGroups, ErrorsAreTheFilterLanguages) {
  TempDir dir;
  writeRun(dir.path(), 0, "{}", {{1, 1}});
  auto st = Storage::New(dir.path());
  ASSERT_TRUE(st);
  // The first two rows break the filter and the last two the grouping field, with the other part
  // valid, so it is clear which error must surface.
  const GroupQuery cases[] = {
      {"loss", "config.opt", "status = ", 0},
      {"loss", "config.opt", "name ~ \"(\"", 0},
      {"loss", "(", "", 0},
      {"loss", "min(", "", 0},
  };
  for (const auto& query : cases) {
    // The expected message comes from the parser itself, so the test holds through rewording and
    // checks that storage passes the text on unchanged.
    auto expected = query.Filter.empty() ? RunField::Parse(query.By).error() : RunFilter::Parse(query.Filter).error();
    auto got = (*st)->GetRunGroups(Deadline(), "p", query);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind(), ErrorKind::Invalid);
    EXPECT_EQ(got.error().message(), expected.message());
  }
}

TEST(RunGroups, WireForm) {
  TempDir dir;
  writeRun(dir.path(), 1, R"({"opt":"a"})", {{0, 1}, {10, 3}});
  writeRun(dir.path(), 2, R"({"opt":"a"})", {{5, 2}});
  writeRun(dir.path(), 3, R"({"x":1})", {{10, 0.5}});
  writeRun(dir.path(), 4, R"({"opt":"b"})", {});  // no samples: in no group
  auto st = Storage::New(dir.path());
  ASSERT_TRUE(st);
  // Three points over steps 0 to 10 land on 0, 5 and 10. At 5 the first run interpolates to 2 and
  // the second logged 2, hence n of 2 there and 1 at both ends.
  auto got = (*st)->GetRunGroups(Deadline(), "p", GroupQuery{"loss", "config.opt", "", 3});
  ASSERT_TRUE(got) << got.error().message();
  JsonWriter w;
  writeJson(w, *got);
  // The run without "opt" forms a group with a null key, placed last, and "b" is absent because
  // its only run has no samples.
  EXPECT_EQ(w.str(),
            R"({"metric":"loss","by":"config.opt","groups":[)"
            R"({"key":"a","runs":["00000000-0000-4000-8000-000000000002","00000000-0000-4000-8000-000000000001"],"points":[)"
            R"({"step":0,"mean":1,"median":1,"min":1,"max":1,"std":0,"n":1},)"
            R"({"step":5,"mean":2,"median":2,"min":2,"max":2,"std":0,"n":2},)"
            R"({"step":10,"mean":3,"median":3,"min":3,"max":3,"std":0,"n":1}]},)"
            R"({"key":null,"runs":["00000000-0000-4000-8000-000000000003"],"points":[)"
            R"({"step":10,"mean":0.5,"median":0.5,"min":0.5,"max":0.5,"std":0,"n":1}]}]})");
}

}  // namespace
}  // namespace ovk::store

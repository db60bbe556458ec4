// Parameter importance on real log directories: a synthetic sweep where the metric follows
// the learning rate and five other keys are noise, the same numbers from the same runs,
// the answers without numbers, and rank correlation on its own.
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

void writeRun(const std::string& logdir, int k, const std::string& config, std::optional<double> loss) {
  std::string dir = makeRun(logdir, "sweep", fmt::format("run-{:03d}", k),
                            fmt::format("00000000-0000-4000-8000-{:012d}", k), R"("name":"r","status":"completed")");
  writeFile(dir + "/config.json", config);
  std::string sql = loss ? fmt::format("INSERT INTO metrics(name, step, value, time) VALUES ('val/loss', 1, 9, 1.7e9),"
                                       "('val/loss', 2, {:.17g}, 1.7e9), ('other', 1, 1, 1.7e9);",
                                       *loss)
                         : "INSERT INTO metrics(name, step, value, time) VALUES ('other', 1, 1, 1.7e9);";
  makeMetricsDb(dir + "/run.db", sql);
}

// A uniform number in [0, 1) from the generator's raw output, the same on every library.
double unit(std::mt19937_64& rng) { return double(rng() >> 11) * 0x1.0p-53; }

// A sweep of 60 runs: lr log-uniform over 1e-5..1e-1 and val/loss falling with log10(lr)
// plus noise; five keys of noise (four numeric, one categorical). The noise keys are
// assigned in blocks of six runs of neighbouring lr, each block a shuffle of the same six
// values, so that by design they do not follow lr (nor the loss) by chance.
void writeSweep(const std::string& logdir, uint64_t draw, double scale = 1) {
  std::mt19937_64 rng(draw);
  constexpr int kRuns = 60, kBlock = 6;
  std::vector<double> lrs;
  for (int k = 0; k < kRuns; k++) lrs.push_back(std::pow(10.0, -5 + 4 * unit(rng)));
  std::sort(lrs.begin(), lrs.end());
  const char* categories[] = {"relu", "relu", "gelu", "gelu", "tanh", "tanh"};
  std::vector<std::vector<int>> slots(5, std::vector<int>(kRuns));  // each noise key's value index
  for (auto& key : slots)
    for (int b = 0; b < kRuns; b += kBlock) {
      std::vector<int> block = {0, 1, 2, 3, 4, 5};
      for (int i = kBlock - 1; i > 0; i--) std::swap(block[size_t(i)], block[rng() % uint64_t(i + 1)]);
      std::copy(block.begin(), block.end(), key.begin() + b);
    }
  for (int k = 0; k < kRuns; k++) {
    double loss = -0.5 * std::log10(lrs[size_t(k)]) + 0.5 * (unit(rng) - 0.5);
    std::string config = fmt::format(
        R"({{"lr":{:.17g},"dropout":{},"width":{},"warmup":{},"model":{{"depth":{}}},"act":"{}","epochs":10}})",
        lrs[size_t(k)], 0.1 * slots[0][size_t(k)], 64 * (1 + slots[1][size_t(k)]), 100 * slots[2][size_t(k)],
        2 + slots[3][size_t(k)], categories[slots[4][size_t(k)]]);
    writeRun(logdir, k, config, loss * scale);
  }
}

ParamImportance importanceOf(const std::string& logdir, const ImportanceQuery& q) {
  auto st = Storage::New(logdir);
  EXPECT_TRUE(st);
  auto got = (*st)->GetParamImportance(Deadline(), "sweep", q);
  EXPECT_TRUE(got) << got.error().message();
  return *got;
}

TEST(ParamImportance, TheLearningRateMattersAndNoiseDoesNot) {
  for (uint64_t draw : {1, 2, 3}) {
    SCOPED_TRACE(draw);
    TempDir dir;
    writeSweep(dir.path(), draw);
    auto got = importanceOf(dir.path(), {"val/loss", MetricAgg::Latest, ""});
    EXPECT_EQ(got.Runs, 60);
    EXPECT_EQ(got.Shortfall, ImportanceShortfall::None);
    ASSERT_EQ(got.Params.size(), 6u);  // epochs does not vary
    EXPECT_EQ(got.Params[0].Key, "config.lr");
    ASSERT_TRUE(got.Params[0].Correlation);
    EXPECT_LE(*got.Params[0].Correlation, -0.8);
    // Without the model (the Windows build) every importance is null and the correlations
    // alone order the keys.
    const bool model = importanceModelAvailable();
    double sum = 0;
    for (const auto& p : got.Params) {
      SCOPED_TRACE(p.Key);
      ASSERT_TRUE(p.Correlation);
      ASSERT_EQ(p.Importance.has_value(), model);
      sum += p.Importance.value_or(0);
      if (p.Key == "config.lr") continue;
      EXPECT_LT(p.Importance.value_or(0), 0.2);
      EXPECT_LT(std::abs(*p.Correlation), 0.2);
    }
    EXPECT_NEAR(sum, model ? 1 : 0, 1e-9);
    std::vector<std::string> keys;
    for (const auto& p : got.Params) keys.push_back(p.Key);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"config.act", "config.dropout", "config.lr", "config.model.depth",
                                              "config.warmup", "config.width"}));
  }
}

TEST(ParamImportance, TheMetricsScaleDoesNotMatter) {
  if (!importanceModelAvailable()) GTEST_SKIP() << "this build has no importance model";
  TempDir plain, tiny;
  writeSweep(plain.path(), 4);
  writeSweep(tiny.path(), 4, 1e-6);
  auto a = importanceOf(plain.path(), {"val/loss", MetricAgg::Latest, ""});
  auto b = importanceOf(tiny.path(), {"val/loss", MetricAgg::Latest, ""});
  ASSERT_EQ(a.Params.size(), b.Params.size());
  for (size_t i = 0; i < a.Params.size(); i++) {
    EXPECT_EQ(a.Params[i].Key, b.Params[i].Key);
    EXPECT_NEAR(*a.Params[i].Importance, *b.Params[i].Importance, 1e-3) << a.Params[i].Key;
  }
}

TEST(ParamImportance, TheSameRunsGiveTheSameNumbers) {
  TempDir a, b;
  writeSweep(a.path(), 5);
  writeSweep(b.path(), 5);
  for (MetricAgg agg : {MetricAgg::Latest, MetricAgg::Min, MetricAgg::Max}) {
    ImportanceQuery q{"val/loss", agg, "config.width != 128"};
    JsonWriter first, again, other;
    writeJson(first, importanceOf(a.path(), q));
    writeJson(again, importanceOf(a.path(), q));
    writeJson(other, importanceOf(b.path(), q));
    EXPECT_EQ(first.str(), again.str());
    EXPECT_EQ(first.str(), other.str());
    EXPECT_NE(first.str().find(fmt::format(R"("agg":"{}","runs":50,)", metricAggName(agg))), std::string::npos)
        << first.str();
  }
}

TEST(ParamImportance, SaysWhyThereAreNoNumbers) {
  TempDir dir;
  for (int k = 0; k < 6; k++)
    writeRun(dir.path(), k, fmt::format(R"({{"lr":{}}})", k), k < 4 ? std::optional<double>(k) : std::nullopt);
  struct Case {
    ImportanceQuery query;
    std::string json;
  } cases[] = {
      {{"val/loss", MetricAgg::Min, ""},
       R"({"metric":"val/loss","agg":"min","runs":4,"params":[],"reason":"too_few_runs"})"},
      {{"val/acc", MetricAgg::Latest, ""},
       R"({"metric":"val/acc","agg":"latest","runs":0,"params":[],"reason":"no_metric"})"},
      {{"val/loss", MetricAgg::Max, "config.lr > 100"},
       R"({"metric":"val/loss","agg":"max","runs":0,"params":[],"reason":"no_metric"})"},
  };
  for (const auto& c : cases) {
    JsonWriter w;
    writeJson(w, importanceOf(dir.path(), c.query));
    EXPECT_EQ(w.str(), c.json);
  }
  auto st = Storage::New(dir.path());
  ASSERT_TRUE(st);
  auto bad = (*st)->GetParamImportance(Deadline(), "sweep", {"val/loss", MetricAgg::Latest, "lr <"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), ErrorKind::Invalid);
  EXPECT_EQ(bad.error().message(), RunFilter::Parse("lr <").error().message());
}

TEST(ParamImportance, AggregatesAreNamedOneWay) {
  for (auto [text, agg] : {std::pair{"", MetricAgg::Latest}, {"latest", MetricAgg::Latest}, {"min", MetricAgg::Min},
                           {"max", MetricAgg::Max}}) {
    EXPECT_EQ(parseMetricAgg(text), agg) << text;
  }
  auto bad = parseMetricAgg("mean");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), ErrorKind::Invalid);
  EXPECT_EQ(metricAggName(MetricAgg::Max), "max");
}

TEST(ParamImportance, RankCorrelation) {
  struct Case {
    std::vector<double> x, y;
    std::optional<double> r;
  } cases[] = {
      {{1, 2, 3, 4}, {10, 20, 30, 1000}, 1.0},
      {{1, 2, 3, 4}, {4, 3, 2, 1}, -1.0},
      // Ranks of x with a tie: 1, 2.5, 2.5, 4; of y: 1, 2, 3, 4.
      {{1, 2, 2, 3}, {1, 2, 3, 4}, 4.5 / std::sqrt(4.5 * 5)},
      {{1, 1, 1}, {1, 2, 3}, std::nullopt},
      {{1, 2}, {1, 2}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = spearman(c.x, c.y);
    ASSERT_EQ(r.has_value(), c.r.has_value());
    if (r) EXPECT_NEAR(*r, *c.r, 1e-12);
  }
}

}  // namespace
}  // namespace ovk::store

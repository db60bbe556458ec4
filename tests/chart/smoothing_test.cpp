// Smoothing of the drawn samples: the dashboard's moving average, and charts that draw it.
#include "chart/smoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "test_util.h"

namespace ovk::chart {
namespace {

using testing::plainLines;

// The values as the dashboard smooths them (web/src/lib/smoothing.ts), written out as a loop.
std::vector<double> dashboardSmooth(const std::vector<double>& values, double s) {
  // Weight 0 returns the values untouched instead of running the loop, where 0 times an infinite
  // average would turn later values into NaN.
  if (s == 0 || values.empty()) return values;
  std::vector<double> out;
  double a = values[0];
  for (double v : values) {
    // The average starts at the first value, so that value stays about as it was: with weight 0.6,
    // 10 and 20 become 10 and 0.4 * 20 + 0.6 * 10 = 14. Once NaN gets in, it stays to the end.
    // Regrouping the terms could change the last bits, which are compared below.
    a = (1 - s) * v + s * a;
    out.push_back(a);
  }
  return out;
}

// Random samples; with `gaps`, some values are NaN or infinite.
std::vector<DataPoint> randomPoints(std::mt19937& rng, bool gaps) {
  std::normal_distribution<double> value(0, 100);
  // Length 0 is possible, so empty series are tested too.
  std::uniform_int_distribution<int> length(0, 300), pick(0, 30);
  std::vector<DataPoint> out(size_t(length(rng)));
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = DataPoint{int64_t(i) * 3, value(rng), 1'700'000'000'000 + int64_t(i)};
    if (!gaps) continue;
    const int k = pick(rng);
    // Each special value comes up once in 31 draws on average, so roughly one sample in ten is not
    // finite.
    if (k == 0) out[i].Value = std::numeric_limits<double>::quiet_NaN();
    if (k == 1) out[i].Value = std::numeric_limits<double>::infinity();
    if (k == 2) out[i].Value = -std::numeric_limits<double>::infinity();
  }
  return out;
}

// Compares bits, so 0.0 and -0.0 differ and no rounding error is tolerated. NaNs count as equal
// whatever their bits, since their sign and payload carry no meaning here.
bool sameDouble(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Smooth, MatchesTheDashboardOnRandomSeries) {
  std::mt19937 rng(20240607);
  for (int round = 0; round < 200; ++round) {
    // Odd rounds contain NaN and infinities, even rounds only finite values.
    const std::vector<DataPoint> in = randomPoints(rng, round % 2 == 1);
    std::vector<double> values;
    for (const auto& p : in) values.push_back(p.Value);
    for (double w : {0.0, 0.6, 0.9, 0.99, 0.25}) {
      const std::vector<double> want = dashboardSmooth(values, w);
      const std::vector<DataPoint> got = smooth(in, w);
      ASSERT_EQ(got.size(), in.size());
      for (size_t i = 0; i < in.size(); ++i) {
        ASSERT_TRUE(sameDouble(got[i].Value, want[i])) << "round " << round << " weight " << w << " at " << i << ": "
                                                       << got[i].Value << " != " << want[i];
        // Smoothing may change values only; steps and timestamps still place each sample on the x
        // axis.
        ASSERT_EQ(got[i].Step, in[i].Step);
        ASSERT_EQ(got[i].Timestamp, in[i].Timestamp);
      }
    }
  }
}

TEST(Smooth, WeightsCycleBackToOff) {
  // A weight outside the cycle, such as 0.5, goes to off.
  const std::pair<double, double> cases[] = {{0, 0.6}, {0.6, 0.9}, {0.9, 0.99}, {0.99, 0}, {0.5, 0}};
  for (auto [from, to] : cases) EXPECT_EQ(nextSmoothing(from), to) << from;
}

// A chart with smoothing draws what a chart without it draws from the smoothed samples;
// only the title line tells them apart.
TEST(Smooth, ChartsDrawTheSmoothedSamplesAndSayTheWeight) {
  std::mt19937 rng(7);
  std::vector<DataPoint> a = randomPoints(rng, false), b = randomPoints(rng, false);
  // At least two samples are needed, because the line modes draw nothing for one and the
  // comparison would then prove little.
  a.resize(std::max<size_t>(a.size(), 2));
  b.resize(std::max<size_t>(b.size(), 2));
  for (RenderMode mode : {RenderMode::BraillePoints, RenderMode::Linechart, RenderMode::GraphLines}) {
    for (bool compared : {false, true}) {
      Chart smoothed = NewChart("loss"), expected = NewChart("loss");
      for (Chart* c : {&smoothed, &expected}) {
        c->SetSize(70, 16);
        c->SetRenderMode(mode);
      }
      // One chart smooths for itself, the other gets samples smoothed beforehand. Added series are
      // treated the same way below, so both paths into the chart are covered.
      smoothed.SetSmoothing(0.9);
      smoothed.SetData(a);
      expected.SetData(smooth(a, 0.9));
      if (compared) {
        smoothed.AddSeries("b", "75", b);
        expected.AddSeries("b", "75", smooth(b, 0.9));
      }
      const auto got = plainLines(draw(smoothed).text), want = plainLines(draw(expected).text);
      ASSERT_EQ(got.size(), want.size());
      EXPECT_NE(got[0].find("[smoothing 0.9]"), std::string::npos) << got[0];
      // Starts at 1 because the title names the weight in only one of the charts. Axis labels are
      // compared too, so the y range must come from the smoothed samples.
      for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]) << int(mode) << compared << " row " << i;
    }
  }
}

}  // namespace
}  // namespace ovk::chart

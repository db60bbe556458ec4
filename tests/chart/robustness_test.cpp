// No drawing fails or writes outside its canvas, whatever the data.
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "chart/chart.h"
#include "test_util.h"

namespace ovk::chart {
namespace {

using testing::cells;
using testing::plainLines;
using testing::steps;

// NaN compares false with everything, itself included, so ordinary minimum, maximum and range
// checks can let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The view has the title line and exactly the canvas rows, each exactly W cells wide, or is
// the "No data" text.
void expectWellFormed(const Chart& c, const std::string& what) {
  // Drawing is part of the check: a crash or a hang in it fails the test as much as a wrong size
  // does.
  const Drawing cd = draw(c);
  auto lines = plainLines(cd.text);
  if (lines.size() == 2 && lines[1] == "  No data") return;
  // Small sizes are raised to 10 columns and 3 canvas rows. The title takes one line of the
  // height, so a 60 x 10 chart has 9 canvas rows and 10 lines of text.
  const int W = std::max(c.Width(), 10);
  const int H = std::max(c.Height() - 1, 3);
  ASSERT_EQ(static_cast<int>(lines.size()), H + 1) << what;
  for (int i = 1; i <= H; ++i) ASSERT_EQ(static_cast<int>(cells(lines[i]).size()), W) << what << " row " << i;
  const auto [start, end] = cd.plotColumns;
  EXPECT_EQ(start, 8) << what;
  EXPECT_EQ(end, W - 1) << what;
}

// Draws the chart in 3 x 2 x 2 = 12 combinations, relying on enumerators numbered from 0. The
// chart is left in the last one, so later calls such as SetCursorByRatio start from there.
void allModes(Chart& c, const std::string& what) {
  for (int m = 0; m < 3; ++m) {
    c.SetRenderMode(static_cast<RenderMode>(m));
    for (int x = 0; x < 2; ++x) {
      c.SetXAxisMode(static_cast<XAxisMode>(x));
      for (int y = 0; y < 2; ++y) {
        c.SetYAxisScale(static_cast<YAxisScale>(y));
        expectWellFormed(c, what + " mode " + std::to_string(m) + std::to_string(x) + std::to_string(y));
      }
    }
  }
}

TEST(Robustness, AwkwardData) {
  // These aim at zero spans, differences that overflow (the extreme steps and timestamps, and
  // ±1.7e308), logarithms of zero and negative values, and samples out of order.
  const std::vector<std::pair<std::string, std::vector<DataPoint>>> cases = {
      {"empty", {}},
      {"one sample", steps({{5, 1}})},
      {"equal values", steps({{0, 2}, {1, 2}, {2, 2}})},
      {"equal steps", steps({{3, 0}, {3, 1}, {3, 2}})},
      {"nan and inf", {{0, kNaN, 0}, {1, 1, 0}, {2, kInf, 0}, {3, -kInf, 0}, {4, 2, 0}}},
      {"only nan", {{0, kNaN, 0}, {1, kNaN, 0}}},
      {"negative and zero", steps({{0, -5}, {1, 0}, {2, 1e-9}, {3, 3}})},
      {"huge values", steps({{0, -1.7e308}, {1, 1.7e308}, {2, 0}})},
      {"tiny values", steps({{0, 1e-300}, {1, 2e-300}})},
      {"extreme steps", steps({{std::numeric_limits<int64_t>::min(), 0}, {std::numeric_limits<int64_t>::max(), 1}})},
      {"timestamps zero and not", {{0, 1, 0}, {1, 2, 1'700'000'000'000}, {2, 3, 0}}},
      {"extreme timestamps",
       {{0, 1, std::numeric_limits<int64_t>::min()}, {1, 2, std::numeric_limits<int64_t>::max()}, {2, 0, -5}}},
      {"unsorted", steps({{50, 1}, {0, 3}, {100, 2}, {20, 0}})},
  };
  for (const auto& [name, pts] : cases) {
    // At 11 x 4 the plot is only columns 8 to 10 on a canvas of 3 rows.
    for (auto [w, h] : {std::pair{60, 10}, std::pair{11, 4}, std::pair{200, 50}, std::pair{13, 5}}) {
      Chart c("m");
      c.SetSize(w, h);
      c.SetData(pts);
      c.SetContinuations({{0, 0, ""}, {std::numeric_limits<int64_t>::max(), -1, ""}, {7, 1'700'000'000'500, ""}});
      allModes(c, name);
      for (double r : {0.0, 0.5, 1.0, kNaN}) {
        // The result is ignored because a chart without usable samples, or a NaN ratio, may set no
        // cursor; it must still draw.
        c.SetCursorByRatio(r);
        allModes(c, name + " cursor");
      }
      // The same samples as several compared series, the highlight out of range.
      c.AddSeries("a", "208", pts);
      // One series has no colour and the next has no samples, and both must pass through the same
      // drawing.
      c.AddSeries("b", "", pts);
      c.AddSeries("c", "75", {});
      c.SetHighlightIndex(9);
      allModes(c, name + " series");
      c.SetHighlightIndex(1);
      allModes(c, name + " series highlighted");
    }
  }
}

TEST(Robustness, TallReadOutInASmallChart) {
  Chart c("m");
  c.SetSize(11, 4);
  c.SetData(steps({{0, 0}, {10, 1}}));
  // One read-out row per series makes a box of 20 rows plus borders, far taller than the 3 canvas
  // rows.
  for (int i = 0; i < 20; ++i) c.AddSeries("s", std::to_string(100 + i), steps({{0, double(i)}, {10, -1e7 * i}}));
  ASSERT_TRUE(c.SetCursorByRatio(0.5));
  allModes(c, "20 series");
}

TEST(Robustness, RandomCharts) {
  // The seed is fixed so that a failing chart number can be reproduced.
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int iter = 0; iter < 200; ++iter) {
    Chart c("random");
    c.SetSize(static_cast<int>(rng() % 120), static_cast<int>(rng() % 40));
    const int n = static_cast<int>(rng() % 60);
    std::vector<DataPoint> pts;
    int64_t step = static_cast<int64_t>(rng() % 1000) - 500;
    for (int i = 0; i < n; ++i) {
      // Steps grow by 0 to 4, so they never decrease but often repeat.
      step += static_cast<int64_t>(rng() % 5);
      // The cast comes before the subtraction: unsigned, 3 - 6 would wrap to a huge number.
      // Exponents run from -6 to 5, and about three values in ten are negative.
      double v = (unit(rng) - 0.3) * std::pow(10.0, static_cast<int>(rng() % 12) - 6);
      if (rng() % 17 == 0) v = kNaN;
      const int64_t ts = rng() % 4 == 0 ? 0 : 1'700'000'000'000 + static_cast<int64_t>(rng() % 100'000);
      pts.push_back({step, v, ts});
    }
    c.SetData(pts);
    if (rng() % 2) c.AddSeries("x", "114", pts);
    c.SetContinuations({{step / 2, 0, ""}});
    // Ratios run from -0.2 to 1.2, so some cursors fall outside the plot on either side.
    c.SetCursorByRatio(unit(rng) * 1.4 - 0.2);
    allModes(c, "random " + std::to_string(iter));
    // An ASSERT in a helper leaves only that helper, so the loop must ask for itself whether to
    // stop.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace ovk::chart

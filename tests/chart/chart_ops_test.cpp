/*
 * Checks the chart's state without drawing it: size limits, the cursor, the highlight, the mode
 * toggles and the stored lists. Most of the cursor cases first set data, then move the cursor by a
 * ratio of the x range or replace the data, and look at which sample it lands on. Index -1 stands
 * for no sample or no highlighted series throughout.
 */
#include <gtest/gtest.h>

#include "chart/chart.h"
#include "test_util.h"

namespace ovk::chart {
namespace {

using testing::steps;

// The cursor ratio starts at 1, the right end, even though no sample is under the cursor yet.
TEST(ChartOps, Defaults) {
  Chart c = NewChart("loss");
  EXPECT_EQ(c.Name(), "loss");
  EXPECT_EQ(c.Width(), 60);
  EXPECT_EQ(c.Height(), 10);
  EXPECT_EQ(c.GetRenderMode(), RenderMode::BraillePoints);
  EXPECT_EQ(c.GetXAxisMode(), XAxisMode::Step);
  EXPECT_EQ(c.GetYAxisScale(), YAxisScale::Linear);
  EXPECT_EQ(c.GetHighlightIndex(), -1);
  EXPECT_EQ(c.CursorIndex(), -1);
  EXPECT_EQ(c.CursorRatio(), 1);
  EXPECT_FALSE(c.CursorVisible());
  EXPECT_EQ(c.PointCount(), 0);
}

// The smallest accepted size is 11 by 4. Width and height are judged separately and a refused
// value keeps the previous one, so SetSize(5, 40) changes the height alone.
TEST(ChartOps, SetSizeBounds) {
  Chart c("m");
  c.SetSize(10, 3);
  EXPECT_EQ(c.Width(), 60);
  EXPECT_EQ(c.Height(), 10);
  c.SetSize(11, 4);
  EXPECT_EQ(c.Width(), 11);
  EXPECT_EQ(c.Height(), 4);
  c.SetSize(5, 40);
  EXPECT_EQ(c.Width(), 11);
  EXPECT_EQ(c.Height(), 40);
}

TEST(ChartOps, SetDataCursor) {
  Chart c("m");
  c.SetData({});
  EXPECT_EQ(c.CursorIndex(), -1);
  c.SetData(steps({{1, 1}, {2, 2}, {3, 3}}));
  EXPECT_EQ(c.CursorIndex(), 2) << "no valid cursor: the last index";
  // The cursor was on step 3, which is 97 away from step 100 and 497 from step 500, so index 0 is
  // expected.
  c.SetData(steps({{100, 1}, {500, 2}}));
  EXPECT_EQ(c.CursorIndex(), 0) << "anchored on step 3, closest is step 100";
  c.SetData({});
  EXPECT_EQ(c.CursorIndex(), -1);
}

TEST(ChartOps, SetDataTiesGoToTheLowerIndex) {
  Chart c("m");
  c.SetData(steps({{100, 0}, {500, 0}}));
  ASSERT_TRUE(c.SetCursorByRatio(1));
  ASSERT_EQ(c.Data()[c.CursorIndex()].Step, 500);
  const bool visible = c.CursorVisible();
  // The cursor's old step 500 is 100 away from both new steps, and the tie must go to index 0.
  c.SetData(steps({{400, 0}, {600, 0}}));
  EXPECT_EQ(c.CursorIndex(), 0);
  EXPECT_EQ(c.CursorVisible(), visible) << "SetData never changes visibility";
}

TEST(ChartOps, FindClosestStepIndex) {
  EXPECT_EQ(findClosestStepIndex({}, 5), -1);
  EXPECT_EQ(findClosestStepIndex(steps({{0, 0}, {10, 0}, {20, 0}}), 14), 1);
  EXPECT_EQ(findClosestStepIndex(steps({{0, 0}, {10, 0}, {20, 0}}), 15), 1);
  // The distance from INT64_MIN to 1 is 2^63 + 1, which does not fit a signed 64-bit integer.
  // INT64_MAX is nearer at 2^63 - 2, so a search that overflowed could pick the wrong end.
  EXPECT_EQ(findClosestStepIndex(steps({{INT64_MIN, 0}, {INT64_MAX, 0}}), 1), 1);
}

// Ratios outside 0 to 1 are clamped, as 1.5 and -2 show. With nothing to point at, the call
// returns false and leaves the ratio alone.
TEST(ChartOps, SetCursorByRatio) {
  Chart c("m");
  EXPECT_FALSE(c.SetCursorByRatio(0.5)) << "neither samples nor series";
  EXPECT_EQ(c.CursorRatio(), 1);

  c.SetData(steps({{0, 1}, {10, 2}, {20, 3}}));
  EXPECT_TRUE(c.SetCursorByRatio(1.5));
  EXPECT_EQ(c.CursorRatio(), 1);
  EXPECT_EQ(c.CursorIndex(), 2);
  EXPECT_TRUE(c.CursorVisible());
  EXPECT_TRUE(c.SetCursorByRatio(-2));
  EXPECT_EQ(c.CursorRatio(), 0);
  EXPECT_EQ(c.CursorIndex(), 0);
  EXPECT_TRUE(c.SetCursorByRatio(0.25));  // target 5: steps 0 and 10 tie, lower index wins
  EXPECT_EQ(c.CursorIndex(), 0);
  c.HideCursor();
  EXPECT_FALSE(c.CursorVisible());
}

// With one sample the call succeeds and the index is set, but there is no range to move over and
// the cursor is not shown.
TEST(ChartOps, SetCursorByRatioOneSampleStaysHidden) {
  Chart c("m");
  c.SetData(steps({{7, 1}}));
  EXPECT_TRUE(c.SetCursorByRatio(0.3));
  EXPECT_EQ(c.CursorIndex(), 0);
  EXPECT_FALSE(c.CursorVisible());
}

// Added series alone are enough for the ratio to be stored, while the index stays -1 because it
// refers to the chart's own data.
TEST(ChartOps, SetCursorByRatioSeriesOnly) {
  Chart c("m");
  c.AddSeries("a", "208", steps({{0, 1}, {10, 2}}));
  EXPECT_TRUE(c.SetCursorByRatio(0.4));
  EXPECT_EQ(c.CursorRatio(), 0.4);
  EXPECT_EQ(c.CursorIndex(), -1);
  EXPECT_FALSE(c.CursorVisible());
}

TEST(ChartOps, SetCursorByRatioInTimeMode) {
  Chart c("m");
  // Steps run backwards to time so the two x measures disagree; the zero timestamp falls
  // back to its step.
  c.SetData({{100, 1, 0}, {50, 2, 10'000}, {0, 3, 20'000}});
  c.ToggleXAxisMode();
  // By step, ratio 0 would pick sample 2, whose step is 0; getting sample 1 shows that time is the
  // measure in use.
  ASSERT_TRUE(c.SetCursorByRatio(0));  // x: 100, 0, 10 -> smallest is sample 1
  EXPECT_EQ(c.CursorIndex(), 1);
  ASSERT_TRUE(c.SetCursorByRatio(1));
  EXPECT_EQ(c.CursorIndex(), 0);
}

TEST(ChartOps, CycleHighlight) {
  Chart c("m");
  EXPECT_EQ(c.CycleHighlight(), -1);
  for (int i = 0; i < 3; ++i) c.AddSeries("r" + std::to_string(i), "208", steps({{0, 1}}));
  std::vector<int> got;
  for (int i = 0; i < 5; ++i) got.push_back(c.CycleHighlight());
  // After the last of the three series the highlight goes through -1, meaning none, before
  // starting over at 0.
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2, -1, 0}));
  c.SetHighlightIndex(7);
  EXPECT_EQ(c.CycleHighlight(), -1) << "a stale index at or beyond the count";
  c.SetHighlightIndex(2);
  c.ClearSeries();
  EXPECT_EQ(c.GetHighlightIndex(), 2) << "ClearSeries leaves the highlight";
  EXPECT_TRUE(c.Series().empty());
}

TEST(ChartOps, TogglesCycle) {
  Chart c("m");
  std::vector<RenderMode> modes;
  for (int i = 0; i < 3; ++i) {
    c.ToggleRenderMode();
    modes.push_back(c.GetRenderMode());
  }
  EXPECT_EQ(modes, (std::vector<RenderMode>{RenderMode::Linechart, RenderMode::GraphLines, RenderMode::BraillePoints}));
  // A value outside the enumeration must not get stuck: the next toggle returns to the first mode.
  c.SetRenderMode(static_cast<RenderMode>(7));
  c.ToggleRenderMode();
  EXPECT_EQ(c.GetRenderMode(), RenderMode::BraillePoints);
  c.ToggleXAxisMode();
  EXPECT_EQ(c.GetXAxisMode(), XAxisMode::Time);
  c.ToggleXAxisMode();
  EXPECT_EQ(c.GetXAxisMode(), XAxisMode::Step);
  c.ToggleYAxisScale();
  EXPECT_EQ(c.GetYAxisScale(), YAxisScale::Log);
  c.ToggleYAxisScale();
  EXPECT_EQ(c.GetYAxisScale(), YAxisScale::Linear);
}

// The steps 5, 1, 5 are unsorted and contain a duplicate, so the comparison would fail if SetData
// sorted or merged its samples.
TEST(ChartOps, ListsAreKeptAsGiven) {
  Chart c("m");
  auto pts = steps({{5, 1}, {1, 2}, {5, 3}});
  c.SetData(pts);
  EXPECT_EQ(c.Data(), pts);
  c.SetContinuations({{3, 0, "resumed"}});
  ASSERT_EQ(c.GetContinuations().size(), 1u);
  EXPECT_EQ(c.GetContinuations()[0].Note, "resumed");
  c.AddSeries("run", "75", pts);
  ASSERT_EQ(c.Series().size(), 1u);
  EXPECT_EQ(c.Series()[0].Label, "run");
  EXPECT_EQ(c.Series()[0].Color, "75");
}

}  // namespace
}  // namespace ovk::chart

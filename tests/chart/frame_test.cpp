// The common frame of every drawing: canvas size, geometry, axes, labels, title line.
#include <gtest/gtest.h>

#include "chart/chart.h"
#include "chart/frame.h"
#include "test_util.h"

namespace ovk::chart {
namespace {

using testing::cells;
using testing::plainLines;
using testing::steps;

// Tests that loop over these print int(m) on failure, which tells which mode broke.
const RenderMode kModes[] = {RenderMode::BraillePoints, RenderMode::Linechart, RenderMode::GraphLines};

TEST(Frame, SixtyByTenGeometryInEveryMode) {
  for (RenderMode m : kModes) {
    Chart c("loss");
    c.SetRenderMode(m);
    c.SetData(steps({{0, 0}, {100, 1}}));
    const Drawing cd = draw(c);
    auto lines = plainLines(cd.text);
    ASSERT_EQ(lines.size(), 10u) << int(m);
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(cells(lines[i]).size(), 60u) << int(m) << " row " << i;
    EXPECT_EQ(cd.plotColumns, (std::pair<int, int>{8, 59})) << int(m);
    const Canvas& cv = cd.canvas;
    EXPECT_EQ(cv.at(7, 7), U'└') << int(m);
    for (int y = 0; y < 7; ++y) EXPECT_EQ(cv.at(7, y), U'│') << int(m);
    for (int x = 8; x < 60; ++x) EXPECT_EQ(cv.at(x, 7), U'─') << int(m);
    // y labels end in column 6: minY on the axis row, maxY on row 0 is not reached with an
    // odd graphHeight (7): rows 7, 5, 3, 1.
    EXPECT_EQ(testing::canvasRow(cv, 7).substr(0, 7), "   0.00") << int(m);
    // Row 1 lies six of the seven rows above the axis, so its label is 6/7 of the range 0 to 1, or
    // 0.86.
    EXPECT_EQ(testing::canvasRow(cv, 1).substr(0, 7), "   0.86") << int(m);
  }
}

// Pins the whole text, blanks included. The first sample is the bottom left dot of the plot and
// the last one the top right dot.
TEST(Frame, ExactTextOfABrailleChart) {
  Chart c("acc");
  c.SetData(steps({{0, 0}, {100, 1}}));
  const Drawing cd = draw(c);
  auto lines = plainLines(cd.text);
  const std::vector<std::string> want = {
      "acc 1.0000",
      "       │                                                   ⠈",
      "   0.86│                                                    ",
      "       │                                                    ",
      "   0.57│                                                    ",
      "       │                                                    ",
      "   0.29│                                                    ",
      "       │⡀                                                   ",
      "   0.00└────────────────────────────────────────────────────",
      "       0 4 8 12  19  27  35  42  50  58  65  73  81  88  96 ",
  };
  EXPECT_EQ(lines, want);
}

// At 11 by 4 the canvas keeps 3 rows: one for the plot, the axis on row 1 and the labels. The
// continuation at step 5 makes sure that its mark fits there as well.
TEST(Frame, SmallestSize) {
  for (RenderMode m : kModes) {
    Chart c("m");
    c.SetRenderMode(m);
    c.SetSize(11, 4);
    c.SetData(steps({{0, 0}, {5, 1}, {10, 2}}));
    c.SetContinuations({{5, 0, ""}});
    const Drawing cd = draw(c);
    auto lines = plainLines(cd.text);
    ASSERT_EQ(lines.size(), 4u) << int(m);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(cells(lines[i]).size(), 11u) << int(m);
    EXPECT_EQ(cd.plotColumns, (std::pair<int, int>{8, 10})) << int(m);
    EXPECT_EQ(cd.canvas.at(7, 1), U'└') << int(m);
    EXPECT_EQ(cd.canvas.height(), 3) << int(m);
  }
}

// All values equal would give a range of zero height. The bottom label 2.50 shows that the range
// was widened to start half a unit below the value 3.
TEST(Frame, FlatSeriesIsWidenedAndDrawnHalfWay) {
  Chart c("m");
  c.SetData(steps({{0, 3}, {10, 3}, {20, 3}}));
  const Drawing cd = draw(c);
  auto lines = plainLines(cd.text);
  // Dot row 13 of 28: cell row 3, dot row 1 within the cell (bit 0x02 left / 0x10 right).
  const Canvas& cv = cd.canvas;
  EXPECT_EQ(cv.at(8, 3), char32_t(0x2800 | 0x02));
  EXPECT_EQ(testing::canvasRow(cv, 7).substr(0, 7), "   2.50");
}

// The samples 0 and -3 have no logarithm, yet the frame must stay finite. Its limits are
// exponents: 2 stands for 100 and -3 for 0.001. The title still shows the raw last value.
TEST(Frame, LogScale) {
  Chart c("m");
  c.SetYAxisScale(YAxisScale::Log);
  c.SetData(steps({{0, 1}, {1, 100}, {2, 0}, {3, -3}}));
  Frame f;
  const std::vector<DataPoint>* sets[] = {&c.Data()};
  ASSERT_TRUE(computeFrame(f, 60, 10, false, true, RenderMode::BraillePoints, sets));
  EXPECT_DOUBLE_EQ(f.maxY, 2);
  EXPECT_DOUBLE_EQ(f.minY, -3);
  const Drawing cd = draw(c);
  auto lines = plainLines(cd.text);
  EXPECT_EQ(lines[0], "m -3.0000 [log]");
  // Labels show 10^position: the axis row is 10^-3.
  EXPECT_EQ(lines[8].substr(0, 7), "1.0e-03");
}

// Time is counted from the first sample, so the span is 7200 s over 52 columns. The label four
// columns right of the corner is 7200 * 4 / 52, about 554 s, printed as 9.2m.
TEST(Frame, TimeMode) {
  Chart c("m");
  c.SetXAxisMode(XAxisMode::Time);
  c.SetData({{0, 1, 1'000'000}, {1, 2, 1'090'000}, {2, 3, 1'000'000 + 7'200'000}});
  const Drawing cd = draw(c);
  auto lines = plainLines(cd.text);
  EXPECT_EQ(lines[0], "m 3.0000 [time]");
  // "0s" at the corner; the next position touches it and is skipped; then every 4 columns.
  EXPECT_EQ(lines[9], "       0s  9.2m  23.1m 36.9m 50.8m 1.1h  1.3h  1.5h  1.8h   ");
}

// Asking for time mode is not enough: without a positive timestamp the chart falls back to steps,
// so the title has no [time] tag and the corner reads "0" instead of "0s".
TEST(Frame, TimeModeNeedsAPositiveTimestamp) {
  Chart c("m");
  c.SetXAxisMode(XAxisMode::Time);
  c.SetData(steps({{0, 1}, {10, 2}}));
  const Drawing cd = draw(c);
  auto lines = plainLines(cd.text);
  EXPECT_EQ(lines[0], "m 2.0000");
  EXPECT_EQ(lines[9].substr(0, 9), "       0 ");
}

// One positive timestamp turns time mode on, and the zero one then counts as a real time. The
// origin becomes 0 and 5000 ms lies at x = 5 seconds.
TEST(Frame, ZeroTimestampsPullTheOriginToTheEpoch) {
  Frame f;
  std::vector<DataPoint> pts = {{0, 1, 0}, {1, 2, 5'000}};
  const std::vector<DataPoint>* sets[] = {&pts};
  ASSERT_TRUE(computeFrame(f, 60, 10, true, false, RenderMode::BraillePoints, sets));
  EXPECT_TRUE(f.timeMode);
  EXPECT_EQ(f.baseTS, 0);
  EXPECT_DOUBLE_EQ(f.maxX, 5);
}

// The title shows the last sample's value and the number of continuations. In the check of the raw
// text, 13 is the length of the escape sequence and 4 that of "loss".
TEST(Frame, TitleTags) {
  Chart c("loss");
  c.SetData(steps({{0, 0.5}, {1, 0.25}}));
  c.SetContinuations({{0, 0, "a"}, {1, 0, "b"}});
  auto view = draw(c).text;
  EXPECT_EQ(plainLines(view)[0], "loss 0.2500 [2 cont]");
  // Title in bold 208, value in the selected style.
  EXPECT_EQ(termui::splitLines(view)[0].substr(0, 13 + 4), "\x1b[1;38;5;208mloss");
}

TEST(Frame, NoData) {
  Chart c("loss");
  const Drawing cd = draw(c);
  EXPECT_EQ(plainLines(cd.text), (std::vector<std::string>{"loss", "  No data"}));
  EXPECT_EQ(cd.plotColumns, (std::pair<int, int>{0, 0}));
  // Series without points count as no data too, so the text stays the same after adding two of
  // them.
  c.AddSeries("a", "208", {});
  c.AddSeries("b", "75", {});
  EXPECT_EQ(plainLines(draw(c).text), (std::vector<std::string>{"loss", "  No data"}));
}

// Line r of the text is canvas row r - 1, because the title comes first.
TEST(Frame, RepeatedYLabelsShownOnTheirBottomRow) {
  Chart c("m");
  c.SetData(steps({{0, 0.001}, {1, 0.002}}));  // every row formats alike? no: narrow window
  const Drawing cd = draw(c);
  auto lines = plainLines(cd.text);
  // 0.001 .. 0.002 in "%7.1e": 1.0e-03, 1.3e-03, 1.6e-03, 1.9e-03 on rows 7, 5, 3, 1.
  EXPECT_EQ(lines[8].substr(0, 7), "1.0e-03");
  EXPECT_EQ(lines[2].substr(0, 7), "1.9e-03");

  Chart n("m");
  // Every value between these two prints as 100000, so only the axis row keeps the label and the
  // rows above stay blank.
  n.SetData(steps({{0, 100000.1}, {1, 100000.2}}));
  const Drawing nd = draw(n);
  auto nl = plainLines(nd.text);
  EXPECT_EQ(nl[8].substr(0, 7), " 100000");
  for (int r : {2, 4, 6}) EXPECT_EQ(nl[r].substr(0, 7), "       ") << r;
}

// Nine-digit steps make wide labels near the right edge; the label row must still be exactly 60
// cells.
TEST(Frame, XLabelsNeverRunPastTheEdge) {
  Chart c("m");
  c.SetData(steps({{0, 0}, {123456789, 1}}));
  const Drawing cd = draw(c);
  auto lines = plainLines(cd.text);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(cells(lines[9]).size(), 60u);
  EXPECT_EQ(lines[9].substr(7, 2), "0 ");
}

}  // namespace
}  // namespace ovk::chart

// Cursor overlay and continuation markers.
#include <gtest/gtest.h>

#include "chart/chart.h"
#include "chart/chart_styles.h"
#include "chart/frame.h"
#include "test_util.h"

namespace ovk::chart {
namespace {

using testing::canvasRow;
using testing::cells;
using testing::plainLines;
using testing::steps;

// A 60 x 10 braille chart (plot columns 8..59, rows 0..6, one dot column per step over steps
// 0..103, y window 0..0.27) with the cursor on the sample at `step` of value 0.123456:
// column 8 + step / 2, row 3.
Chart cursorChart(int64_t step, RenderMode mode = RenderMode::BraillePoints) {
  Chart c("m");
  c.SetRenderMode(mode);
  c.SetData(steps({{0, 0}, {step, 0.123456}, {103, 0.27}}));
  EXPECT_TRUE(c.SetCursorByRatio(double(step) / 103));
  EXPECT_EQ(c.CursorIndex(), 1);
  return c;
}

TEST(CursorOverlay, BoxBesideTheCursor) {
  Chart c = cursorChart(44);
  const Drawing cd = draw(c);
  const Canvas& cv = cd.canvas;
  // The mark keeps its braille character and takes the chart colour, bold, reverse video.
  EXPECT_EQ(cv.at(30, 3), char32_t(0x2800 | 0x40));
  EXPECT_EQ(cv.styleAt(30, 3), termui::Style().foreground("208").bold().reverse());
  // Guides through the empty cells at even distances.
  EXPECT_EQ(cv.at(30, 1), U'┆');
  EXPECT_EQ(cv.at(30, 5), U'┆');
  EXPECT_EQ(cv.styleAt(30, 1), styles::GreyStyle());
  EXPECT_EQ(cv.at(30, 0), 0u);
  EXPECT_EQ(cv.at(30, 2), 0u) << "odd distance: no guide";
  // The box: rows 2..4, columns 32..43.
  EXPECT_EQ(canvasRow(cv, 2), "       │                        ┌──────────┐                ");
  EXPECT_EQ(canvasRow(cv, 3), "   0.15│┄ ┄ ┄ ┄ ┄ ┄ ┄ ┄ ┄ ┄ ┄ ⡀ │ 0.123456 │┄ ┄ ┄ ┄ ┄ ┄ ┄ ┄ ");
  EXPECT_EQ(canvasRow(cv, 4), "       │                        └──────────┘                ");
  EXPECT_EQ(cv.styleAt(32, 3), styles::BoxStyle());
  EXPECT_EQ(cv.styleAt(36, 3), styles::BoxStyle());
}

TEST(CursorOverlay, BoxFlipsLeftNearTheRightEdge) {
  Chart c = cursorChart(84);  // column 50: 50 + 8 + 6 > 60
  const Drawing cd = draw(c);
  const std::u32string row = cells(canvasRow(cd.canvas, 3));
  EXPECT_EQ(row.substr(36, 12), U"│ 0.123456 │");
  EXPECT_EQ(row[34], U'┄');
  EXPECT_EQ(row[35], U' ');
  EXPECT_EQ(row[48], U'┄');
  EXPECT_EQ(row[50], char32_t(0x2800 | 0x40));
}

TEST(CursorOverlay, BoxStaysInsideAtTheTop) {
  Chart c("m");
  c.SetData(steps({{0, 0}, {40, 1}, {103, 0.5}}));
  ASSERT_TRUE(c.SetCursorByRatio(40.0 / 103));
  const Drawing cd = draw(c);
  const Canvas& cv = cd.canvas;
  // Guide on row 0: the box's top row is 0, not -1.
  EXPECT_EQ(cv.at(30, 0), U'┌');
  EXPECT_EQ(cv.at(30 + 9, 0), U'┐');
  EXPECT_EQ(cells(canvasRow(cv, 1)).substr(30, 10), U"│ 1.0000 │");
  EXPECT_EQ(cv.at(30, 2), U'└');
}

TEST(CursorOverlay, ThreeSeriesInDrawOrder) {
  Chart c("m");
  // The open run's own samples make the cursor visible; the series are what is drawn.
  c.SetData(steps({{0, 0}, {100, 0}}));
  c.AddSeries("a", "208", steps({{0, 0}, {50, 1}, {100, 2}}));
  c.AddSeries("b", "114", steps({{0, 3}, {50, 4}, {100, 5}}));
  c.AddSeries("c", "75", steps({{0, 6}, {50, 7}, {100, 8}}));
  c.SetHighlightIndex(0);  // "a" is drawn last
  ASSERT_TRUE(c.SetCursorByRatio(0.5));
  const Drawing cd = draw(c);
  auto lines = plainLines(cd.text);
  EXPECT_EQ(lines[0], "m");
  const Canvas& cv = cd.canvas;
  // Find the box by its top-left corner.
  int bx = -1, by = -1;
  for (int y = 0; y < cv.height() && bx < 0; ++y)
    for (int x = 0; x < cv.width(); ++x)
      if (cv.at(x, y) == U'┌') {
        bx = x;
        by = y;
        break;
      }
  ASSERT_GE(bx, 0);
  EXPECT_EQ(cells(canvasRow(cv, by + 1)).substr(bx, 12), U"│ ━ 4.0000 │");
  EXPECT_EQ(cells(canvasRow(cv, by + 2)).substr(bx, 12), U"│ ━ 7.0000 │");
  EXPECT_EQ(cells(canvasRow(cv, by + 3)).substr(bx, 12), U"│ ━ 1.0000 │");
  EXPECT_EQ(cv.styleAt(bx + 2, by + 1), termui::Style().foreground("114"));
  EXPECT_EQ(cv.styleAt(bx + 2, by + 3), termui::Style().foreground("208"));
  EXPECT_EQ(cv.at(bx, by + 4), U'└');
  // The guides pass through the first series' mark ("b", value 4 of 0..8: row 3 of 0..6).
  const int gx = 8 + 26;  // step 50 of 0..100 on 104 dot columns: dot 52 -> column 34
  EXPECT_EQ(cv.styleAt(gx, 3), termui::Style().foreground("114").bold().reverse());
  EXPECT_EQ(cv.at(gx, 1), U'┆');
  EXPECT_EQ(cv.at(gx, 5), U'┆');
}

TEST(CursorOverlay, GraphLinesMarkWithABullet) {
  Chart c = cursorChart(44, RenderMode::GraphLines);
  const Drawing cd = draw(c);
  const Canvas& cv = cd.canvas;
  int found = 0;
  for (int y = 0; y < cv.height(); ++y)
    for (int x = 0; x < cv.width(); ++x)
      if (cv.at(x, y) == U'•') {
        ++found;
        EXPECT_EQ(cv.styleAt(x, y), termui::Style().foreground("208").bold());
      }
  EXPECT_EQ(found, 1);
}

TEST(CursorOverlay, HiddenCursorDrawsNothingButMarkersRemain) {
  Chart c = cursorChart(44);
  c.SetContinuations({{20, 0, ""}});
  c.HideCursor();
  const Drawing cd = draw(c);
  const Canvas& cv = cd.canvas;
  for (int y = 0; y < cv.height(); ++y)
    for (int x = 0; x < cv.width(); ++x) {
      const char32_t ch = cv.at(x, y);
      EXPECT_TRUE((ch != U'┄' && ch != U'┌' && ch != U'│') || x == 7) << x << "," << y;
      if (x != 7 && ch == U'┆') {
        EXPECT_EQ(x, 8 + 10);
      }
    }
  EXPECT_EQ(cv.at(18, 0), U'↻');
}

TEST(CursorOverlay, StaleCursorIndexIsCorrected) {
  Chart c = cursorChart(44);
  c.SetData(steps({{0, 0}, {103, 1}}));
  EXPECT_EQ(c.CursorIndex(), 0);
  c.SetData(steps({{0, 1}}));  // one sample: x span 0, no overlay, nothing corrected
  const Drawing cd = draw(c);
  EXPECT_EQ(c.CursorIndex(), 0);
}

TEST(ContinuationMarkers, RowsForGraphHeightSevenAndSix) {
  struct Case {
    int height;
    std::vector<int> dotted;
  };
  for (const Case& k : {Case{10, {6, 4, 2}}, Case{9, {5, 3, 1}}}) {
    Chart c("m");
    c.SetSize(60, k.height);
    c.SetData(steps({{0, 0}, {100, 0}}));  // flat: drawn on row 3 / 2, away from the marker
    c.SetContinuations({{50, 0, ""}});
    const Drawing cd = draw(c);
    const Canvas& cv = cd.canvas;
    const int col = 8 + 26;  // 52 * 50 / 100
    std::vector<int> dotted;
    for (int y = 0; y < cv.height(); ++y)
      if (cv.at(col, y) == U'┆') dotted.insert(dotted.begin(), y);
    std::reverse(dotted.begin(), dotted.end());
    std::sort(dotted.rbegin(), dotted.rend());
    EXPECT_EQ(dotted, k.dotted) << k.height;
    EXPECT_EQ(cv.at(col, 0), U'↻') << k.height;
    EXPECT_EQ(cv.styleAt(col, 0), styles::GreyStyle());
  }
}

TEST(ContinuationMarkers, FirstStepDrawnLastStepNot) {
  Chart c("m");
  c.SetData(steps({{0, 0}, {100, 1}}));
  c.SetContinuations({{0, 0, ""}, {100, 0, ""}, {150, 0, ""}, {-1, 0, ""}});
  const Drawing cd = draw(c);
  auto lines = plainLines(cd.text);
  EXPECT_EQ(lines[0], "m 1.0000 [4 cont]");
  const Canvas& cv = cd.canvas;
  int columns = 0;
  for (int x = 0; x < cv.width(); ++x) columns += cv.at(x, 0) == U'↻';
  EXPECT_EQ(columns, 1);
  EXPECT_EQ(cv.at(8, 0), U'↻');
}

TEST(ContinuationMarkers, TimeModeUsesTimestamps) {
  Chart c("m");
  c.SetXAxisMode(XAxisMode::Time);
  c.SetData({{0, 0, 1'000'000}, {1, 1, 1'100'000}});
  c.SetContinuations({{1, 1'050'000, ""}});  // half-way in time; its step would be the end
  const Drawing cd = draw(c);
  EXPECT_EQ(cd.canvas.at(8 + 26, 0), U'↻');
}

TEST(ContinuationMarkers, ReplacePathCharacters) {
  Chart c("m");
  c.SetRenderMode(RenderMode::GraphLines);
  c.SetData(steps({{0, 0}, {100, 0}}));  // a flat line on row 3
  c.SetContinuations({{50, 0, ""}});
  const Drawing cd = draw(c);
  const Canvas& cv = cd.canvas;
  EXPECT_EQ(cv.at(34, 3), U'─') << "odd distance from the axis row: the path stays";
  EXPECT_EQ(cv.at(34, 2), U'┆');
  EXPECT_EQ(cv.at(33, 3), U'─');
}

TEST(NearestPointAtX, EarliestOnTies) {
  auto pts = steps({{0, 1}, {10, 2}, {20, 3}});
  EXPECT_FALSE(nearestPointAtX({}, 0, false, 3).found);
  NearestPoint p = nearestPointAtX(pts, 0, false, 5);
  EXPECT_TRUE(p.found);
  EXPECT_EQ(p.step, 0);
  p = nearestPointAtX(pts, 0, false, 16);
  EXPECT_EQ(p.step, 20);
  EXPECT_EQ(p.value, 3);
  std::vector<DataPoint> timed = {{0, 1, 0}, {1, 2, 4'000}};
  p = nearestPointAtX(timed, 0, true, 3.5);
  EXPECT_EQ(p.step, 1);
  EXPECT_EQ(p.timestamp, 4'000);
}

}  // namespace
}  // namespace ovk::chart

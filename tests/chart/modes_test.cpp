// The line chart and graph-line modes, and the facilities they draw with.
#include <gtest/gtest.h>

#include "chart/braille.h"
#include "chart/frame.h"
#include "chart/line.h"
#include "chart/linechart.h"
#include "chart/path.h"
#include "test_util.h"

namespace ovk::chart {
namespace {

using testing::canvasRow;
using testing::cells;
using testing::plainLines;
using testing::steps;

// Neighbours include diagonals, but a cell does not touch itself, so the path tests below also
// fail when a cell is repeated in succession.
bool touches(CellPos a, CellPos b) { return a != b && std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1; }

TEST(Braille, DotBitsAndMerging) {
  Canvas cv(4, 2);
  const uint16_t a = cv.styleId(termui::Style().foreground("208"));
  const uint16_t b = cv.styleId(termui::Style().foreground("75"));
  // The arguments after the canvas are the origin cell, then a dot position counted from it. A
  // cell is 2 dots wide and 4 high, each dot with its own bit, so 0x01 and 0x80 can share one
  // character.
  mergeDot(cv, 1, 0, 0, 0, a);  // cell (1,0) top-left dot
  mergeDot(cv, 1, 0, 1, 3, b);  // same cell, bottom-right dot
  EXPECT_EQ(cv.at(1, 0), char32_t(0x2800 | 0x01 | 0x80));
  EXPECT_EQ(cv.cell(1, 0).style, b) << "the newer drawing's style";
  cv.set(2, 0, U'x', a);
  // Dot column 2 is one cell right of the origin, so this lands in cell (2,0), at its left column
  // and second row: bit 0x02. The 'x' has to go because its code has no dot bits to merge with.
  mergeDot(cv, 1, 0, 2, 1, b);  // replaces non-braille content
  EXPECT_EQ(cv.at(2, 0), char32_t(0x2800 | 0x02));
  mergeDot(cv, 1, 0, 100, 100, b);  // outside: ignored
  EXPECT_EQ(cv.at(3, 1), 0u);
}

TEST(Braille, Mapping) {
  // 52 x 7 cells give 104 x 28 dots. Rows count downwards, so y = 0 lands on row 27 and y = 1 on
  // row 0, while x = 100 lands on the last column, 103.
  BrailleMapping m(52, 7, 0, 100, 0, 1);
  int col = 0, row = 0;
  ASSERT_TRUE(m.dot(0, 0, col, row));
  EXPECT_EQ(col, 0);
  EXPECT_EQ(row, 27);
  ASSERT_TRUE(m.dot(100, 1, col, row));
  EXPECT_EQ(col, 103);
  EXPECT_EQ(row, 0);
  // Points outside the x range and NaN are refused instead of being clamped to the edge, so
  // callers have to check the result before using col and row.
  EXPECT_FALSE(m.dot(101, 0.5, col, row));
  EXPECT_FALSE(m.dot(std::nan(""), 0.5, col, row));
  // Without a special case, a zero span would mean dividing by zero when x is scaled.
  BrailleMapping flat(10, 2, 5, 5, 0, 1);  // no x span: every x on dot column 0
  ASSERT_TRUE(flat.dot(5, 0, col, row));
  EXPECT_EQ(col, 0);
}

TEST(Bresenham, EndpointsAndNeighbours) {
  // The pairs cover a shallow line, a pure diagonal drawn backwards, a steep line, and a line
  // whose ends coincide, which must still yield its one cell.
  for (auto [a, b] : {std::pair{CellPos{0, 0}, CellPos{7, 3}}, std::pair{CellPos{5, 5}, CellPos{0, 0}},
                      std::pair{CellPos{2, 9}, CellPos{3, 0}}, std::pair{CellPos{4, 4}, CellPos{4, 4}}}) {
    std::vector<CellPos> cellsOnLine;
    forEachLineCell(a.x, a.y, b.x, b.y, [&](int x, int y) { cellsOnLine.push_back({x, y}); });
    ASSERT_FALSE(cellsOnLine.empty());
    EXPECT_EQ(cellsOnLine.front(), a);
    EXPECT_EQ(cellsOnLine.back(), b);
    for (std::size_t i = 1; i < cellsOnLine.size(); ++i) EXPECT_TRUE(touches(cellsOnLine[i - 1], cellsOnLine[i]));
  }
}

TEST(ExpandConnectedPoints, FillsGapsWithoutRepeats) {
  EXPECT_EQ(expandConnectedPoints({}), std::vector<CellPos>{});
  EXPECT_EQ(expandConnectedPoints({{3, 3}}), (std::vector<CellPos>{{3, 3}}));
  // The input repeats points on purpose. Since equal cells do not touch, the loop below fails if a
  // repeat gets through, and also if a gap stays open.
  auto path = expandConnectedPoints({{0, 0}, {0, 0}, {4, 2}, {4, 2}, {1, 5}});
  EXPECT_EQ(path.front(), (CellPos{0, 0}));
  EXPECT_EQ(path.back(), (CellPos{1, 5}));
  for (std::size_t i = 1; i < path.size(); ++i) EXPECT_TRUE(touches(path[i - 1], path[i])) << i;
}

TEST(RoundedPath, CharactersOfDirectionSets) {
  const std::pair<uint8_t, char32_t> table[] = {
      {kDirUp, U'╵'},          {kDirDown, U'╷'},          {kDirLeft, U'╴'},  {kDirRight, U'╶'},
      {kDirLeft | kDirRight, U'─'}, {kDirUp | kDirDown, U'│'}, {kDirDown | kDirRight, U'╭'}, {kDirDown | kDirLeft, U'╮'},
      {kDirUp | kDirRight, U'╰'}, {kDirUp | kDirLeft, U'╯'},  {kDirDown | kDirLeft | kDirRight, U'┬'},
      {kDirUp | kDirLeft | kDirRight, U'┴'}, {kDirUp | kDirDown | kDirRight, U'├'}, {kDirUp | kDirDown | kDirLeft, U'┤'},
      {kDirUp | kDirDown | kDirLeft | kDirRight, U'┼'},
  };
  // Both directions are checked because joining paths relies on the round trip: the directions are
  // read back from a drawn character, combined with new ones, and turned into a character again.
  for (auto [dirs, ch] : table) {
    EXPECT_EQ(lineCharFor(dirs), ch);
    EXPECT_EQ(lineDirsOf(ch), dirs);
  }
  EXPECT_EQ(lineDirsOf(U'x'), 0);
}

TEST(RoundedPath, DiagonalStepsGetCorners) {
  struct Case {
    CellPos a, b;
    const char* rows;  // 2 x 2 cells around the step, row by row
  };
  // In each case the path moves sideways first and then vertically. From (0,0) to (1,1) it leaves
  // to the right, turns down in (1,0) and ends in (1,1), with half lines at both ends.
  const Case cases[] = {
      {{0, 0}, {1, 1}, "╶╮ ╵"},  // right and down
      {{0, 1}, {1, 0}, " ╷╶╯"},  // right and up
      {{1, 0}, {0, 1}, "╭╴╵ "},  // left and down
      {{1, 1}, {0, 0}, "╷ ╰╴"},  // left and up
  };
  for (const auto& k : cases) {
    Canvas cv(2, 2);
    const CellPos path[] = {k.a, k.b};
    drawRoundedPath(cv, path, 0);
    EXPECT_EQ(canvasRow(cv, 0) + canvasRow(cv, 1), k.rows);
  }
  // A path of one cell has no direction to draw, so the canvas stays empty.
  Canvas one(2, 2);
  const CellPos single[] = {{0, 0}};
  drawRoundedPath(one, single, 0);
  EXPECT_EQ(one.plain(), "  \n  ");
}

TEST(GraphLines, StepsZeroFiftyHundred) {
  Chart c("m");
  c.SetRenderMode(RenderMode::GraphLines);
  c.SetData(steps({{0, 0}, {50, 1}, {100, 0}}));
  const Drawing cd = draw(c);
  Frame f;
  // The frame is computed again at 60 x 10 to learn where the samples should fall. The canvas
  // drawn by the chart is then checked at those same cells, which ties the scaling to the drawing.
  const std::vector<DataPoint>* sets[] = {&c.Data()};
  ASSERT_TRUE(computeFrame(f, 60, 10, false, false, RenderMode::GraphLines, sets));
  EXPECT_EQ(scaleToGraphLinePoint(f.g, f.minX, f.maxX, f.minY, f.maxY, 0, 0), (CellPos{8, 6}));
  EXPECT_EQ(scaleToGraphLinePoint(f.g, f.minX, f.maxX, f.minY, f.maxY, 50, 1), (CellPos{34, 0}));
  EXPECT_EQ(scaleToGraphLinePoint(f.g, f.minX, f.maxX, f.minY, f.maxY, 100, 0), (CellPos{59, 6}));
  const Canvas& cv = cd.canvas;
  EXPECT_NE(lineDirsOf(cv.at(8, 6)), 0);
  EXPECT_NE(lineDirsOf(cv.at(34, 0)), 0);
  EXPECT_NE(lineDirsOf(cv.at(59, 6)), 0);
  EXPECT_EQ(cv.at(8, 6), U'╶') << "the path leaves the first cell to the right";
  EXPECT_EQ(cv.at(59, 6), U'╴');
  EXPECT_EQ(cv.styleAt(34, 0), termui::Style().foreground("208"));
  // Every plot column holds some part of the path (it rises and falls without gaps).
  for (int x = 8; x < 60; ++x) {
    bool any = false;
    for (int y = 0; y < 7; ++y) any |= lineDirsOf(cv.at(x, y)) != 0;
    EXPECT_TRUE(any) << x;
  }
}

TEST(GraphLines, FlatSeriesIsOneHorizontalLine) {
  Chart c("m");
  c.SetRenderMode(RenderMode::GraphLines);
  c.SetData(steps({{0, 2}, {10, 2}, {20, 2}}));
  const Drawing cd = draw(c);
  // With no spread in the values, the line sits on row 3, the middle of rows 0..6. Its 52 columns
  // are a half line at each end and 50 full ones between.
  std::u32string row = cells(canvasRow(cd.canvas, 3));
  EXPECT_EQ(row.substr(8), U"╶" + std::u32string(50, U'─') + U"╴");
  for (int y : {0, 1, 2, 4, 5, 6}) EXPECT_EQ(cells(canvasRow(cd.canvas, y)).substr(8), std::u32string(52, U' '));
}

TEST(GraphLines, SingleSampleLeavesNoTrace) {
  Chart c("m");
  c.SetRenderMode(RenderMode::GraphLines);
  c.SetData(steps({{5, 2}}));
  const Drawing cd = draw(c);
  auto lines = plainLines(cd.text);
  EXPECT_EQ(lines[0], "m 2.0000");
  for (int y = 0; y < 7; ++y) EXPECT_EQ(cells(lines[1 + y]).substr(8), std::u32string(52, U' ')) << y;

  Chart m("m");
  m.SetRenderMode(RenderMode::GraphLines);
  m.AddSeries("a", "208", steps({{0, 0}, {100, 10}}));
  m.AddSeries("b", "75", steps({{50, 5}}));
  const Drawing md = draw(m);
  const Canvas& cv = md.canvas;
  // The sample of "b" lies in the middle of the path of "a". Had it drawn anything, a cell there
  // would carry its colour, 75.
  for (int y = 0; y < 7; ++y)
    for (int x = 8; x < 60; ++x)
      if (cv.at(x, y)) {
        EXPECT_EQ(cv.styleAt(x, y), termui::Style().foreground("208")) << x << "," << y;
      }
}

TEST(GraphLines, CrossingPathsJoin) {
  Chart c("m");
  c.SetRenderMode(RenderMode::GraphLines);
  c.AddSeries("h", "208", steps({{0, 5}, {100, 5}}));
  // Two samples on the same step make a vertical path in column 34. Value 5 of 0..10 puts the
  // horizontal one on row 3, so they cross in cell (34,3).
  c.AddSeries("v", "75", steps({{50, 0}, {50, 10}}));
  Drawing cd = draw(c);
  const Canvas& cv = cd.canvas;
  EXPECT_EQ(cv.at(34, 3), U'┼');
  EXPECT_EQ(cv.styleAt(34, 3), termui::Style().foreground("75")) << "the last drawn series' style";
  // The highlight changes only the drawing order: "h" now comes last and its colour wins in the
  // shared cell.
  c.SetHighlightIndex(0);
  cd = draw(c);
  EXPECT_EQ(cd.canvas.styleAt(34, 3), termui::Style().foreground("208")) << "the highlight is drawn last";
}

TEST(Linechart, DiagonalFromCornerToCorner) {
  Chart c("m");
  c.SetRenderMode(RenderMode::Linechart);
  c.SetData(steps({{0, 0}, {100, 1}}));
  const Drawing cd = draw(c);
  const Canvas& cv = cd.canvas;
  EXPECT_TRUE(cv.at(8, 6) & 0x40) << "bottom-left dot";
  EXPECT_TRUE(cv.at(59, 0) & 0x08) << "top-right dot";
  // Both ends are inclusive: columns 8 to 59 are the 52 columns of the plot.
  EXPECT_EQ(cd.plotColumns, (std::pair<int, int>{8, 59}));
  // Every plot column has dots: the line is continuous.
  for (int x = 8; x < 60; ++x) {
    bool any = false;
    for (int y = 0; y < 7; ++y) any |= isBraille(cv.at(x, y));
    EXPECT_TRUE(any) << x;
  }
}

TEST(Linechart, OneSampleDrawsNoLineButShowsItsValue) {
  Chart c("m");
  c.SetRenderMode(RenderMode::Linechart);
  c.SetData(steps({{3, 0.5}}));
  const Drawing cd = draw(c);
  auto lines = plainLines(cd.text);
  EXPECT_EQ(lines[0], "m 0.5000");
  for (int y = 0; y < 7; ++y) EXPECT_EQ(cells(lines[1 + y]).substr(8), std::u32string(52, U' '));
}

TEST(Linechart, CrossingLinesTakeTheLaterColour) {
  Chart c("m");
  c.SetRenderMode(RenderMode::Linechart);
  c.AddSeries("up", "208", steps({{0, 0}, {100, 1}}));
  c.AddSeries("down", "75", steps({{0, 1}, {100, 0}}));
  const Drawing cd = draw(c);
  const Canvas& cv = cd.canvas;
  // The middle cell holds dots of both lines.
  const char32_t mid = cv.at(33, 3);
  // Dots of both lines can share a character, but a cell has a single style, so the line drawn
  // later colours the whole cell.
  EXPECT_TRUE(isBraille(mid));
  EXPECT_EQ(cv.styleAt(33, 3), termui::Style().foreground("75"));
}

TEST(Linechart, AllLabelsAlikeShowNoYLabel) {
  Chart c("m");
  c.SetRenderMode(RenderMode::Linechart);
  // Both values format as " 100000" in seven characters, so every y label would read the same.
  c.SetData(steps({{0, 100000.1}, {1, 100000.2}}));
  const Drawing cd = draw(c);
  auto lines = plainLines(cd.text);
  // Rows 1 to 8 are the plot rows and the axis row; their label columns must be blank yet keep
  // their width.
  for (int y = 1; y <= 8; ++y) EXPECT_EQ(lines[y].substr(0, 7), "       ") << y;
  c.SetRenderMode(RenderMode::BraillePoints);
  lines = plainLines(draw(c).text);
  // Braille points mode keeps the label for the same data, so the blanking belongs to the line
  // chart mode and not to the formatter.
  EXPECT_EQ(lines[8].substr(0, 7), " 100000");
}

TEST(Linechart, RepeatedXLabelsAreBlank) {
  Chart c("m");
  c.SetRenderMode(RenderMode::Linechart);
  std::vector<DataPoint> pts;
  // Steps 0 to 10 are fewer than the label positions. Offset 2 gives 20 / 52, which rounds to 0
  // again and is blank, while offset 4 gives 40 / 52 and shows 1.
  for (int i = 0; i <= 10; ++i) pts.push_back({i, double(i % 3), 0});
  c.SetData(pts);
  const Drawing cd = draw(c);
  auto lines = plainLines(cd.text);
  // Positions every 2 columns from column 7: g * 10 / 52 rounded; each number once.
  EXPECT_EQ(lines[9], "       0   1   2     3     4   5     6   7     8     9   10 ");
  c.SetRenderMode(RenderMode::BraillePoints);
  EXPECT_EQ(plainLines(draw(c).text)[9], lines[9]) << "the same labels as the fixed formatter";
}

TEST(LineChartModel, LayoutMeasuresTheFormatterLabels) {
  // The canvas starts without a size. Row 5 being 30 characters wide at the end shows that the
  // model gives it one.
  Canvas cv;
  LineChartOptions o;
  o.yFormatter = [](int, double v) { return std::string("ab"); };
  o.xFormatter = [](int, double v) { return std::string(); };
  LineChartModel m(cv, 30, 6, 0, 1, 0, 1, o);
  // The label "ab" takes 2 columns and the axis one, leaving 27 of 30 for the graph. Of the 6
  // rows, one goes to the axis and one to the x labels, even though those are empty.
  EXPECT_EQ(m.geometry().originX, 2);
  EXPECT_EQ(m.geometry().graphWidth, 27);
  EXPECT_EQ(m.geometry().originY, 4);
  EXPECT_EQ(m.geometry().graphHeight, 4);
  m.drawXYAxisAndLabel();
  EXPECT_EQ(canvasRow(cv, 4).substr(0, 2), "ab");
  EXPECT_EQ(canvasRow(cv, 5), std::string(30, ' ')) << "empty x labels write nothing";
}

}  // namespace
}  // namespace ovk::chart

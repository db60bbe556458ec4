// Bands behind series: filled with braille dots in the band's colour, the series' line drawn
// on top, in every drawing mode.
#include <gtest/gtest.h>

#include "chart/braille.h"
#include "chart/chart.h"

namespace ovk::chart {
namespace {

std::vector<DataPoint> flat(double v) {
  std::vector<DataPoint> out;
  for (int64_t s = 0; s <= 20; ++s) out.push_back({s, v, 0});
  return out;
}

// A chart of a series at 5 with a band from 2 to 8, and two series at 0 and 10 that fix the
// window, so that the band fills rows well inside the plot.
Chart banded(RenderMode mode) {
  Chart c = NewChart("m");
  c.SetSize(40, 14);
  c.SetRenderMode(mode);
  Band band{termui::Color("130"), {}};
  for (int64_t s = 0; s <= 20; ++s) band.Points.push_back({s, 2, 8});
  c.AddSeries("low", "75", flat(0));
  c.AddSeries("high", "75", flat(10));
  c.AddSeries("mid", "208", flat(5), band);
  return c;
}

// What one column of the plot holds, top to bottom, as letters: '.' empty, 'b' a full cell
// of the band's colour, 'p' a partly filled one, 'L' the mid line's cell, 'o' anything else.
std::string column(const Canvas& cv, int x) {
  std::string out;
  for (int y = 0; y < cv.height(); ++y) {
    const Cell c = cv.cell(x, y);
    const std::string fg = cv.style(c.style).fg().resolved();
    if (c.ch == 0) out += '.';
    else if (fg == "130") out += c.ch == kBrailleFull ? 'b' : 'p';
    else if (fg == "208") out += 'L';
    else out += 'o';
  }
  return out;
}

TEST(Band, FilledBehindTheLineInEveryMode) {
  struct Case {
    RenderMode mode;
    const char* name;
  };
  for (const Case& k : {Case{RenderMode::BraillePoints, "points"}, Case{RenderMode::Linechart, "lines"},
                        Case{RenderMode::GraphLines, "graph lines"}}) {
    const Drawing d = draw(banded(k.mode));
    // The first column from the middle on where the line is drawn (braille points leave
    // columns between samples empty).
    int x = (d.plotColumns.first + d.plotColumns.second) / 2;
    while (x < d.plotColumns.second && column(d.canvas, x).find('L') == std::string::npos) ++x;
    const std::string col = column(d.canvas, x);
    // From the top: the high series, an empty row, the band above the line (its edge partly
    // filled), the line, the band below it, an empty row, the low series, the x axis and its
    // labels.
    EXPECT_EQ(col, "o.pbbLbbp.ooo") << k.name;
  }
}

TEST(Band, CoveredByTheFrameAndDrawnOnlyWithinItsSteps) {
  Chart c = NewChart("m");
  c.SetSize(40, 12);
  c.SetRenderMode(RenderMode::Linechart);
  Band band{termui::Color("130"), {{10, -100, 100}, {20, -100, 100}}};
  c.AddSeries("mid", "208", flat(5), band);
  const Drawing d = draw(c);
  // The window reaches the band's edges: the y labels show them.
  EXPECT_NE(d.text.find("100"), std::string::npos);
  // Left of step 10 the band draws nothing; from the middle of the plot on it fills.
  const int first = d.plotColumns.first, last = d.plotColumns.second;
  EXPECT_EQ(column(d.canvas, first + 1).find('b'), std::string::npos) << column(d.canvas, first + 1);
  EXPECT_NE(column(d.canvas, last - 1).find('b'), std::string::npos) << column(d.canvas, last - 1);
}

}  // namespace
}  // namespace ovk::chart

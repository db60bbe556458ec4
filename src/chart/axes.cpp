/*
 * Splits a canvas into plot, axes and label space, then draws the axis lines and label texts. The
 * geometry comes first: it tries the y labels row by row, and the widest one sets the axis column.
 * Drawing repeats the same value formula, so it needs the steps, y range and y-label function the
 * geometry was measured with. Values grow upwards while canvas rows grow downwards, so heights are
 * subtracted from originY.
 */
#include "chart/axes.h"

#include <algorithm>

#include "chart/labels.h"

namespace ovk::chart {

Geometry graphSizeAndOriginWith(int W, int H, int xStep, int yStep, double minY, double maxY, const LabelFn& yLabel) {
  Geometry g;
  if (xStep > 0) {
    // With H = 50 the plot takes rows 0 to 47, the axis row 48 and the labels row 49.
    g.graphHeight = H - 2;
    g.originY = H - 2;
  } else {
    g.graphHeight = H;
    g.originY = H - 1;
  }
  if (yStep < 1) {
    g.originX = 0;
    g.graphWidth = W;
    return g;
  }
  int longest = 0;
  std::string last;
  bool any = false;
  for (int l = 0; l <= g.graphHeight; l += yStep) {
    std::string s = yLabel(minY + (maxY - minY) / g.graphHeight * l);
    if (any && s == last) continue;
    longest = std::max(longest, static_cast<int>(s.size()));
    last = std::move(s);
    any = true;
  }
  g.originX = longest;
  // One column goes to the axis line itself: W = 200 and labels 7 wide leave 192.
  g.graphWidth = W - g.originX - 1;
  return g;
}

Geometry graphSizeAndOrigin(int W, int H, int xStep, int yStep, double minY, double maxY) {
  static const LabelFn kY = [](double v) { return formatYLabel(v); };
  return graphSizeAndOriginWith(W, H, xStep, yStep, minY, maxY, kY);
}

void drawAxesAndLabels(Canvas& canvas, const Geometry& g, int xStep, int yStep, double minX, double maxX,
                       double minY, double maxY, const LabelFn& yLabel, const LabelFn& xLabel, AxesStyle st) {
  const int W = canvas.width();
  if (xStep > 0 && yStep > 0) {
    canvas.set(g.originX, g.originY, U'└', st.axis);
    for (int y = g.originY - 1; y >= 0; --y) canvas.set(g.originX, y, U'│', st.axis);
    for (int x = g.originX + 1; x < W; ++x) canvas.set(x, g.originY, U'─', st.axis);
  } else if (yStep > 0) {
    for (int y = g.originY; y >= 0; --y) canvas.set(g.originX, y, U'│', st.axis);
  } else if (xStep > 0) {
    for (int x = g.originX; x < W; ++x) canvas.set(x, g.originY, U'─', st.axis);
  }

  if (yStep > 0 && g.graphHeight > 0) {
    std::string last;
    bool drawn = false;
    for (int f = 0; f <= g.graphHeight; f += yStep) {
      std::string s = yLabel(minY + (maxY - minY) / g.graphHeight * f);
      if (s.empty() || (drawn && s == last)) continue;
      canvas.write(g.originX - static_cast<int>(s.size()), g.originY - f, s, st.label);
      last = std::move(s);
      drawn = true;
    }
  }
  if (xStep > 0 && g.graphWidth > 0) {
    const int row = g.originY + 1;
    std::string last;
    bool written = false;
    for (int gx = 0; gx < g.graphWidth; gx += xStep) {
      const int c = g.originX + gx;
      // The previous label may reach this far: with xStep 5, a five-character label at column 10
      // fills 10 to 14, so column 15 is passed over and 20 is tried next.
      if (!canvas.empty(c - 1, row)) continue;
      std::string s = xLabel(minX + gx * (maxX - minX) / g.graphWidth);
      if (s.empty()) continue;
      if ((written && s == last) || c + static_cast<int>(s.size()) > W) continue;
      canvas.write(c, row, s, st.label);
      last = std::move(s);
      written = true;
    }
  }
}

void drawAxesAndLabelsWithOptions(Canvas& canvas, const Geometry& g, int xStep, int yStep, bool timeMode, bool logY,
                                  double minX, double maxX, double minY, double maxY, AxesStyle st) {
  // The flags pick the formatters, but g is used as given: its label column fits only if it was
  // measured for the same labels, and graphSizeAndOrigin measures formatYLabel.
  const LabelFn yLabel = [logY](double v) { return logY ? formatLogYLabel(v) : formatYLabel(v); };
  const LabelFn xLabel = [timeMode](double v) { return timeMode ? formatTimeLabel(v) : formatStepLabel(v); };
  drawAxesAndLabels(canvas, g, xStep, yStep, minX, maxX, minY, maxY, yLabel, xLabel, st);
}

}  // namespace ovk::chart


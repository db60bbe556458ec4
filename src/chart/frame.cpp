/*
 * Maps samples to cells and draws the two overlays built on that mapping, the continuation markers
 * and the cursor box. computeFrame comes first: it finds the x and y windows of the drawable
 * samples and fixes the canvas size and plot geometry in a Frame. The overlays and pointCell read
 * that Frame, and pointCell picks the cell of an x and y by the rule of the frame's mode.
 */
#include "chart/frame.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/braille.h"
#include "chart/chart_styles.h"
#include "chart/labels.h"

namespace ovk::chart {

// On the log scale 1000 becomes 3, while zero and negative values have no logarithm and keep their
// raw value.
double Frame::yOf(const DataPoint& p) const {
  return (logY && p.Value > 0) ? applyLogScale(p.Value) : p.Value;
}

bool computeFrame(Frame& f, int width, int height, bool xTime, bool logY, RenderMode mode,
                  std::span<const std::vector<DataPoint>* const> sets) {
  f = Frame{};
  // Set before the loop because yOf depends on it; on the log scale the y window is therefore in
  // log units.
  f.logY = logY;
  f.mode = mode;
  bool any = false, anyPositiveTS = false;
  double minY = 0, maxY = 0;
  int64_t minStep = 0, maxStep = 0, minTS = 0, maxTS = 0;
  for (const auto* set : sets) {
    for (const DataPoint& p : *set) {
      // Samples without a finite value have no place on the plot; they stay out of the
      // windows so that one bad sample cannot flatten or break the drawing.
      if (!drawable(p)) continue;
      const double y = f.yOf(p);
      if (!any) {
        // The first drawable sample seeds the windows; starting from the zeros above would stretch
        // them to include 0.
        minY = maxY = y;
        minStep = maxStep = p.Step;
        minTS = maxTS = p.Timestamp;
        any = true;
      } else {
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        minStep = std::min(minStep, p.Step);
        maxStep = std::max(maxStep, p.Step);
        minTS = std::min(minTS, p.Timestamp);
        maxTS = std::max(maxTS, p.Timestamp);
      }
      if (p.Timestamp > 0) anyPositiveTS = true;
    }
  }
  if (!any) return false;

  f.timeMode = xTime && anyPositiveTS;
  f.baseTS = minTS;
  if (f.timeMode) {
    f.minX = 0;
    f.maxX = elapsedSeconds(maxTS, minTS);
  } else {
    f.minX = static_cast<double>(minStep);
    f.maxX = static_cast<double>(maxStep);
  }
  // A flat series would leave no height to divide by: a constant 5 gets the window 4.5 to 5.5.
  if (maxY - minY == 0) {
    minY -= 0.5;
    maxY += 0.5;
  }
  f.minY = minY;
  f.maxY = maxY;
  f.W = std::max(width, 10);
  // One row goes to the title line, so a chart of height 10 has a canvas of 9 rows.
  f.H = std::max(height - 1, 3);
  f.g = graphSizeAndOrigin(f.W, f.H, 2, 2, f.minY, f.maxY);
  return true;
}

std::optional<CellPos> scaleToGraphLinePoint(const Geometry& g, double minX, double maxX, double minY, double maxY,
                                             double x, double y) {
  const double sx = maxX - minX, sy = maxY - minY;
  // The window's ends land on the first and last column, hence graphWidth - 1 steps: with
  // graphWidth 11 and a window of 0 to 100, x = 50 gives 5. A window without extent gives 0.
  const double fx = sx > 0 ? (x - minX) * std::max(g.graphWidth - 1, 1) / sx : 0;
  const double fy = sy > 0 ? (y - minY) * std::max(g.graphHeight - 1, 1) / sy : 0;
  int px = 0, py = 0;
  if (!nearestInt(fx, px) || !nearestInt(fy, py)) return std::nullopt;
  return CellPos{g.originX + px + 1, g.originY - py - 1};
}

std::optional<CellPos> pointCell(const Frame& f, double x, double y) {
  const Geometry& g = f.g;
  CellPos c;
  if (f.mode == RenderMode::GraphLines) {
    auto p = scaleToGraphLinePoint(g, f.minX, f.maxX, f.minY, f.maxY, x, y);
    if (!p) return std::nullopt;
    c = *p;
  } else {
    BrailleMapping map(g.graphWidth, g.graphHeight, f.minX, f.maxX, f.minY, f.maxY);
    int col = 0, row = 0;
    if (!map.rawDot(x, y, col, row)) return std::nullopt;
    // Division truncates toward zero, as the cell of a dot is defined.
    c = CellPos{g.originX + 1 + col / 2, row / 4};
  }
  // The inner max and min keep the bounds in order when the plot has no columns or rows, as
  // std::clamp requires.
  c.x = std::clamp(c.x, g.originX + 1, std::max(g.originX + 1, g.originX + g.graphWidth));
  c.y = std::clamp(c.y, std::min(g.originY - g.graphHeight, g.originY - 1), g.originY - 1);
  return c;
}

void drawContinuationMarkers(Canvas& canvas, const Frame& f, const std::vector<ContinuationMarker>& markers,
                             uint16_t grey) {
  const double span = f.maxX - f.minX;
  if (markers.empty() || span == 0) return;
  const Geometry& g = f.g;
  for (const auto& m : markers) {
    const double x = (f.timeMode && m.Timestamp > 0) ? elapsedSeconds(m.Timestamp, f.baseTS)
                                                     : static_cast<double>(m.Step);
    if (x < f.minX || x > f.maxX) continue;
    const double t = std::trunc(g.graphWidth * (x - f.minX) / span);
    // NaN passes the range test above, and converting it to int would be undefined.
    if (!std::isfinite(t)) continue;
    const int col = g.originX + static_cast<int>(t) + 1;
    if (col <= g.originX || col > g.originX + g.graphWidth) continue;
    for (int i = 0; i < g.graphHeight; i += 2) {
      const int row = g.originY - 1 - i;
      if (row >= 0) canvas.set(col, row, U'┆', grey);
    }
    // Set after the dashes so that it wins the top row, which a plot of odd height also dashes.
    if (g.originY - g.graphHeight >= 0) canvas.set(col, g.originY - g.graphHeight, U'↻', grey);
  }
}

NearestPoint nearestPointAtX(const std::vector<DataPoint>& points, int64_t baseTS, bool timeMode, double x) {
  NearestPoint best;
  double bestDist = std::numeric_limits<double>::infinity();
  for (const auto& p : points) {
    if (!drawable(p)) continue;
    const double px = timeMode ? elapsedSeconds(p.Timestamp, baseTS) : static_cast<double>(p.Step);
    const double d = std::fabs(px - x);
    // The first drawable sample is taken whatever its distance; later ones must be strictly
    // closer, so ties keep the earlier sample.
    if (!best.found || d < bestDist) {
      best = NearestPoint{p.Step, p.Timestamp, p.Value, true};
      bestDist = d;
    }
  }
  return best;
}

void drawCursorBox(Canvas& canvas, const Frame& f, int gx, int gy, std::span<const CursorLabel> labels, bool multi) {
  const int n = static_cast<int>(labels.size());
  const int s = multi ? 2 : 0;
  int L = 0;
  // Counts bytes as columns, which holds only for values made of single-byte characters. The extra
  // s is the colour dash and its blank.
  for (const auto& l : labels) L = std::max(L, static_cast<int>(l.value.size()) + s);
  const int W = f.W, H = f.H;
  const Geometry& g = f.g;

  int left = gx + 2;
  // The box is L + 4 wide. With W 60 and L 6, a guide at column 40 puts it in columns 42 to 51; at
  // 50 it would pass the edge and moves to 38 to 47.
  if (gx + L + 6 > W) left = gx - L - 6;
  left = std::max(left, 0);
  if (left + L + 4 > W) left = W - L - 4;

  int top = gy - (n + 2) / 2;
  // The box starts centred on the guide row, is pushed into the plot and then into the canvas. The
  // last check wins, so a box that is too tall loses its first rows, as the canvas drops writes
  // outside.
  top = std::max(top, g.originY - g.graphHeight);
  if (top + n + 2 > g.originY) top = g.originY - n - 2;
  top = std::max(top, 0);
  if (top + n + 2 > H) top = H - n - 2;

  const uint16_t box = canvas.styleId(styles::BoxStyle());
  auto hline = [&](int row, char32_t a, char32_t b) {
    canvas.set(left, row, a, box);
    for (int i = 0; i < L + 2; ++i) canvas.set(left + 1 + i, row, U'─', box);
    canvas.set(left + L + 3, row, b, box);
  };
  hline(top, U'┌', U'┐');
  for (int i = 0; i < n; ++i) {
    const int row = top + 1 + i;
    const auto& l = labels[i];
    canvas.set(left, row, U'│', box);
    canvas.set(left + 1, row, U' ', box);
    int x = left + 2;
    if (multi) {
      canvas.set(x, row, U'━', canvas.styleId(termui::Style().foreground(termui::Color(l.color))));
      canvas.set(x + 1, row, U' ', box);
      x += 2;
    }
    canvas.write(x, row, l.value, box);
    x += static_cast<int>(l.value.size());
    for (int k = static_cast<int>(l.value.size()) + s; k < L; ++k) canvas.set(x++, row, U' ', box);
    canvas.set(x, row, U' ', box);
    canvas.set(x + 1, row, U'│', box);
  }
  hline(top + n + 1, U'└', U'┘');
}

}  // namespace ovk::chart

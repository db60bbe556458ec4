/*
 * Measures the plot layout in the constructor, then draws lines and axes into the borrowed canvas
 * from that same geometry and the same data windows. Measuring and drawing both call the y
 * formatter, so any state it keeps carries over from one to the other.
 */
#include "chart/linechart.h"

#include "chart/line.h"

namespace ovk::chart {

namespace {
Geometry layout(int W, int H, double minY, double maxY, const LineChartOptions& o) {
  int offset = 0;
  const LabelFn y = [&](double v) { return o.yFormatter ? o.yFormatter(offset++, v) : std::string(); };
  return graphSizeAndOriginWith(W, H, o.xStep, o.yStep, minY, maxY, y);
}
}  // namespace

// opt_, g_ and map_ are built from one another in that order, which follows their declaration
// order in the class. The layout reads opt_ because `options` has already been moved from.
LineChartModel::LineChartModel(Canvas& canvas, int W, int H, double minX, double maxX, double minY, double maxY,
                               LineChartOptions options)
    : canvas_(canvas),
      minX_(minX),
      maxX_(maxX),
      minY_(minY),
      maxY_(maxY),
      opt_(std::move(options)),
      g_(layout(W, H, minY, maxY, opt_)),
      map_(g_.graphWidth, g_.graphHeight, minX, maxX, minY, maxY) {
  canvas_.reset(W, H);
}

void LineChartModel::drawBrailleLine(double x1, double y1, double x2, double y2, uint16_t style) {
  int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  // Both ends must map to a dot; otherwise nothing is drawn, not even the part inside the windows.
  if (!map_.dot(x1, y1, c1, r1) || !map_.dot(x2, y2, c2, r2)) return;
  const int offX = g_.originX + 1;
  forEachLineCell(c1, r1, c2, r2, [&](int c, int r) { mergeDot(canvas_, offX, 0, c, r, style); });
}

void LineChartModel::drawXYAxisAndLabel() {
  int yOffset = 0, xOffset = 0;
  const LabelFn y = [&](double v) { return opt_.yFormatter ? opt_.yFormatter(yOffset++, v) : std::string(); };
  const LabelFn x = [&](double v) { return opt_.xFormatter ? opt_.xFormatter(xOffset++, v) : std::string(); };
  AxesStyle st{canvas_.styleId(opt_.axisStyle), canvas_.styleId(opt_.labelStyle)};
  drawAxesAndLabels(canvas_, g_, opt_.xStep, opt_.yStep, minX_, maxX_, minY_, maxY_, y, x, st);
}

}  // namespace ovk::chart

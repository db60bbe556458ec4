#pragma once
// A line-chart model: lays a canvas out with axes and formatter-driven labels over fixed data
// windows, and draws straight braille lines between data points. The layout is that of
// graphSizeAndOrigin, measured with the model's own y formatter.
#include <functional>
#include <string>

#include "chart/axes.h"
#include "chart/braille.h"
#include "chart/canvas.h"
#include "termui/style.h"

namespace ovk::chart {

// A label formatter called with the label's offset (its position along the axis) and value.
using OffsetLabelFn = std::function<std::string(int offset, double value)>;

struct LineChartOptions {
  termui::Style axisStyle;
  termui::Style labelStyle;
  termui::Style lineStyle;
  int xStep = 2;
  int yStep = 2;
  OffsetLabelFn yFormatter;
  OffsetLabelFn xFormatter;
};

class LineChartModel {
 public:
  // Draws on `canvas`, which is reset to W x H empty cells; the windows are used as given
  // (never widened). The y formatter is called once per y label row to measure the layout.
  LineChartModel(Canvas& canvas, int W, int H, double minX, double maxX, double minY, double maxY,
                 LineChartOptions options);

  const Geometry& geometry() const { return g_; }
  Canvas& canvas() { return canvas_; }

  // The straight braille line between two data points, at dot resolution, merged into what
  // the canvas holds; the touched cells take `style`. Points outside the windows are ignored.
  void drawBrailleLine(double x1, double y1, double x2, double y2, uint16_t style);
  void drawBrailleLine(double x1, double y1, double x2, double y2, const termui::Style& style) {
    drawBrailleLine(x1, y1, x2, y2, canvas_.styleId(style));
  }
  // Axis lines and labels; a label the formatter returns empty writes nothing.
  void drawXYAxisAndLabel();
  std::string render() const { return canvas_.render(); }

 private:
  Canvas& canvas_;
  double minX_, maxX_, minY_, maxY_;
  LineChartOptions opt_;
  Geometry g_;
  BrailleMapping map_;
};

}  // namespace ovk::chart

#pragma once
// Plot geometry and the axes with their labels, shared by every drawing mode.
#include <functional>
#include <string>

#include "chart/canvas.h"

namespace ovk::chart {

// The axis corner cell and the plot area's size. The plot spans columns originX + 1 ..
// originX + graphWidth and rows originY - graphHeight .. originY - 1.
struct Geometry {
  int originX = 0;
  int originY = 0;
  int graphWidth = 0;
  int graphHeight = 0;
};

// A label text for a value; the empty text means "no label here".
using LabelFn = std::function<std::string(double)>;

// Geometry of a W x H canvas with label steps xStep/yStep: a row for the x axis and one for
// its labels when xStep > 0, and a y-label column as wide as the widest label of `yLabel`
// over the label rows when yStep >= 1.
Geometry graphSizeAndOriginWith(int W, int H, int xStep, int yStep, double minY, double maxY, const LabelFn& yLabel);
// The same with formatYLabel (7 columns): originX 7, graphWidth W - 8.
Geometry graphSizeAndOrigin(int W, int H, int xStep, int yStep, double minY, double maxY);

struct AxesStyle {
  uint16_t axis = 0;   // style id of the axis lines
  uint16_t label = 0;  // style id of the labels
};

// Axis lines, then y labels (right-aligned before the axis, a label equal to the last one
// drawn skipped) and x labels (below the axis, kept apart by at least one empty cell, never
// past the right edge).
void drawAxesAndLabels(Canvas& canvas, const Geometry& g, int xStep, int yStep, double minX, double maxX,
                       double minY, double maxY, const LabelFn& yLabel, const LabelFn& xLabel, AxesStyle st);

// The chart's fixed labels: formatLogYLabel or formatYLabel for y, formatTimeLabel or
// formatStepLabel for x.
void drawAxesAndLabelsWithOptions(Canvas& canvas, const Geometry& g, int xStep, int yStep, bool timeMode, bool logY,
                                  double minX, double maxX, double minY, double maxY, AxesStyle st);

}  // namespace ovk::chart

#pragma once
// What every drawing of a Chart has in common: the render frame (windows, time axis, canvas
// size, plot geometry) and the two overlay layers drawn over the samples. Used by the drawing
// modes and by tests; callers outside the chart use draw() (chart.h).
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chart/axes.h"
#include "chart/canvas.h"
#include "chart/chart.h"
#include "chart/line.h"

namespace ovk::chart {

// (ts - base) / 1000: milliseconds to elapsed seconds, exact for any real timestamps and
// without overflow for absurd ones.
inline double elapsedSeconds(int64_t ts, int64_t base) {
  int64_t d = 0;
  if (!__builtin_sub_overflow(ts, base, &d)) return static_cast<double>(d) / 1000.0;
  return (static_cast<double>(ts) - static_cast<double>(base)) / 1000.0;
}

struct Frame {
  double minX = 0, maxX = 0;  // x window: steps, or 0 .. elapsed seconds in time mode
  double minY = 0, maxY = 0;  // y window of plotted values, widened by 0.5 when flat
  bool timeMode = false;
  int64_t baseTS = 0;         // smallest Timestamp drawn (ms): the time origin
  int W = 0, H = 0;           // canvas size
  Geometry g;
  bool logY = false;
  RenderMode mode = RenderMode::BraillePoints;

  // x of a sample in the drawing's units.
  double xOf(const DataPoint& p) const {
    return timeMode ? elapsedSeconds(p.Timestamp, baseTS) : static_cast<double>(p.Step);
  }
  // The plotted y: log10 of positive values under the log scale, the value otherwise.
  double yOf(const DataPoint& p) const;
};

// Whether a sample can be drawn at all (its value is a finite number).
inline bool drawable(const DataPoint& p) { return std::isfinite(p.Value); }

// The cell of data point (x, y) in the graph-lines mode; empty when it cannot be computed.
std::optional<CellPos> scaleToGraphLinePoint(const Geometry& g, double minX, double maxX, double minY, double maxY,
                                             double x, double y);

// The cell that marks a data point in the frame's mode, clamped into the plot area.
std::optional<CellPos> pointCell(const Frame& f, double x, double y);

// Dotted vertical lines topped by "↻" at the markers' steps (or times), in `grey`.
void drawContinuationMarkers(Canvas& canvas, const Frame& f, const std::vector<ContinuationMarker>& markers,
                             uint16_t grey);

struct NearestPoint {
  int64_t step = 0;
  int64_t timestamp = 0;
  double value = 0;
  bool found = false;
};
// The point whose x is nearest `x` (the earliest on ties); not found for an empty list.
NearestPoint nearestPointAtX(const std::vector<DataPoint>& points, int64_t baseTS, bool timeMode, double x);

// One line of the cursor read-out: the series colour (empty for a single series) and value.
struct CursorLabel {
  std::string color;
  std::string value;
};

// The read-out box beside the guide cell (gx, gy); `multi` adds the colour swatches.
void drawCursorBox(Canvas& canvas, const Frame& f, int gx, int gy, std::span<const CursorLabel> labels, bool multi);

// The render frame over the samples of `sets` for a chart of width x height (title line
// included); false when there is no drawable sample at all (the "No data" case).
bool computeFrame(Frame& f, int width, int height, bool xTime, bool logY, RenderMode mode,
                  std::span<const std::vector<DataPoint>* const> sets);

}  // namespace ovk::chart

#pragma once
// The terminal chart of one metric: a plain value (samples, compared series, markers and the
// drawing options), changed only by the operations below, and drawn by draw(), which
// returns a block of styled terminal text (title line + canvas) and leaves the chart as it
// was. It does no input or output of its own; the terminal UI keeps one Chart per metric
// name in its model.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "chart/canvas.h"
#include "chart/line.h"

namespace ovk::chart {

// One sample. Timestamp is Unix milliseconds, 0 when the sample has no time.
struct DataPoint {
  int64_t Step = 0;
  double Value = 0;
  int64_t Timestamp = 0;
  bool operator==(const DataPoint&) const = default;
};

// The spread of a series at one step: its lowest and highest value there.
struct BandPoint {
  int64_t Step = 0;
  double Low = 0;
  double High = 0;
};

// A band behind a series: the area between Low and High, filled with braille dots in a
// dimmer colour than the series' own, straight between consecutive points. Drawn before
// every series' samples, so the lines stay on top; not smoothed.
struct Band {
  termui::Color Color;
  std::vector<BandPoint> Points;
};

// One compared run (or group): a label (carried, not drawn), a 256-colour index as decimal
// text, samples, and an optional band.
struct DataSeries {
  std::string Label;
  std::string Color;
  std::vector<DataPoint> Points;
  Band Spread;
};

// A point at which the run was resumed. Timestamp <= 0 means no usable time.
struct ContinuationMarker {
  int64_t Step = 0;
  int64_t Timestamp = 0;
  std::string Note;
};

enum class RenderMode {
  BraillePoints,  // each sample is one braille dot
  Linechart,      // braille lines between consecutive samples
  GraphLines,     // box-drawing lines through the samples' cells
};

enum class XAxisMode {
  Step,  // x is the step
  Time,  // x is seconds elapsed since the earliest sample
};

enum class YAxisScale {
  Linear,
  Log,  // base-10 logarithm of positive values, applied at drawing time
};

class Chart {
 public:
  explicit Chart(std::string name);

  // Width is taken only when > 10, height only when > 3.
  void SetSize(int width, int height);
  // Replaces the primary samples and re-anchors the cursor on the closest step.
  void SetData(std::vector<DataPoint> points);
  int PointCount() const { return static_cast<int>(data_.size()); }
  void SetContinuations(std::vector<ContinuationMarker> markers);
  // Empties the comparison series; the highlight index is left as it is.
  void ClearSeries();
  void AddSeries(std::string label, std::string color, std::vector<DataPoint> points, Band spread = {});
  // Next series index to highlight, -1 (none) after the last; returns the new index.
  int CycleHighlight();
  void ToggleRenderMode();
  void ToggleXAxisMode();
  void ToggleYAxisScale();
  // The weight of the smoothing drawn (smooth() in chart/smoothing.h), 0 for none. The
  // samples and series keep their values; the title line shows "[smoothing <weight>]", the
  // cursor the smoothed value, and the latest value after the name stays the raw one.
  void SetSmoothing(double weight) { smoothing_ = weight; }
  double Smoothing() const { return smoothing_; }
  // Moves the cursor to a fraction (clamped into 0..1) of the x range. False only when the
  // chart has neither samples nor series.
  bool SetCursorByRatio(double ratio);
  void HideCursor() { cursorVisible_ = false; }
  const std::string& Name() const { return name_; }

  // The state the operations above change, for tests to read and set up.
  int GetHighlightIndex() const { return highlightIndex_; }
  void SetHighlightIndex(int i) { highlightIndex_ = i; }
  RenderMode GetRenderMode() const { return mode_; }
  XAxisMode GetXAxisMode() const { return xAxisMode_; }
  YAxisScale GetYAxisScale() const { return yAxisScale_; }
  void SetRenderMode(RenderMode m) { mode_ = m; }
  void SetXAxisMode(XAxisMode m) { xAxisMode_ = m; }
  void SetYAxisScale(YAxisScale s) { yAxisScale_ = s; }
  const std::vector<DataPoint>& Data() const { return data_; }
  const std::vector<DataSeries>& Series() const { return series_; }
  const std::vector<ContinuationMarker>& GetContinuations() const { return continuations_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int CursorIndex() const { return cursorIndex_; }
  double CursorRatio() const { return cursorRatio_; }
  bool CursorVisible() const { return cursorVisible_; }

 private:
  friend class ChartDrawing;  // the drawing modes (chart_draw.cpp) read the state

  std::string name_;
  int width_ = 60;
  int height_ = 10;
  std::vector<DataPoint> data_;
  std::vector<DataSeries> series_;
  std::vector<ContinuationMarker> continuations_;
  std::string color_ = "208";
  RenderMode mode_ = RenderMode::BraillePoints;
  XAxisMode xAxisMode_ = XAxisMode::Step;
  YAxisScale yAxisScale_ = YAxisScale::Linear;
  double smoothing_ = 0;
  int highlightIndex_ = -1;
  int cursorIndex_ = -1;
  double cursorRatio_ = 1;
  bool cursorVisible_ = false;
};

// What one drawing of a chart produced.
struct Drawing {
  std::string text;  // the title line, a line break and the canvas
  // First and last plot column, from the drawing's left edge; {0, 0} when nothing was
  // plotted (the "No data" case).
  std::pair<int, int> plotColumns{0, 0};
  Canvas canvas;  // the cells and styles of the canvas, for inspection
};

// Draws `chart` at its size in its modes.
Drawing draw(const Chart& chart);

// The columns left of the plot: the y labels (always 7 wide, labels.h) and the y axis.
inline constexpr int kPlotLeftColumns = 8;

// A chart with the defaults: 60 x 10, colour "208", braille points, step axis, linear scale,
// no smoothing.
Chart NewChart(std::string name);

// Index of the sample whose step is closest to `step` (lowest index on ties); -1 when empty.
int findClosestStepIndex(const std::vector<DataPoint>& points, int64_t step);

}  // namespace ovk::chart

// The chart's drawings: the three modes, each for the primary series or the compared series,
// over the common frame, with the continuation markers, axes and cursor overlay.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "chart/braille.h"
#include "chart/chart.h"
#include "chart/chart_styles.h"
#include "chart/frame.h"
#include "chart/labels.h"
#include "chart/linechart.h"
#include "chart/path.h"
#include "chart/smoothing.h"

namespace ovk::chart {

// Makes one drawing of one chart. text() gathers the samples, has computeFrame turn them into axis
// windows and a plot geometry, and passes control to the method of the chart's mode, which paints
// the shared canvas in layers; result() then puts the title line before the rendered canvas. The
// painting methods read f_, so they can run only after computeFrame has succeeded.
class ChartDrawing {
 public:
  explicit ChartDrawing(const Chart& c) : c_(c) {}

  Drawing draw() && {
    d_.text = text();
    return std::move(d_);
  }

 private:
  const Chart& c_;
  Drawing d_;
  Frame f_;
  std::vector<int> order_;                           // series in draw order
  // Pointers to vectors owned by the chart, the smoothed copies or bandEdges_; those must not be
  // reallocated while the pointers are in use.
  std::vector<const std::vector<DataPoint>*> sets_;  // the samples the frame covers
  std::vector<CellPos> cells_, path_;                // graph-line cells and their path
  // The smoothed copies of the samples, made for this drawing when smoothing is on.
  std::vector<DataPoint> smoothedData_;
  // Holds one entry per compared series in the same order, so that points(i) can use the series
  // index.
  std::vector<std::vector<DataPoint>> smoothedSeries_;
  // The bands' lower and upper edges as samples, so that the frame covers them.
  std::vector<std::vector<DataPoint>> bandEdges_;

  std::string text() {
    const bool multi = !c_.series_.empty();
    orderSeries();
    // Has to come before any call of data() or points(), which return the smoothed vectors when
    // smoothing is on.
    smoothSamples();
    sets_.clear();
    if (multi) {
      // With compared series present, the primary samples neither widen the frame nor get drawn.
      for (size_t i = 0; i < c_.series_.size(); ++i) sets_.push_back(&points(int(i)));
      // The edges are all stored before the loop below takes an address, since a growing
      // bandEdges_ could move its elements.
      collectBandEdges();
      for (const auto& edge : bandEdges_) sets_.push_back(&edge);
    } else {
      sets_.push_back(&data());
    }
    const RenderMode mode = c_.mode_ == RenderMode::Linechart    ? RenderMode::Linechart
                            : c_.mode_ == RenderMode::GraphLines ? RenderMode::GraphLines
                                                               : RenderMode::BraillePoints;
    // False means that no sample in the sets could be drawn; the text is then a title and a
    // notice, and the canvas and plotColumns keep their defaults.
    if (!computeFrame(f_, c_.width_, c_.height_, c_.xAxisMode_ == XAxisMode::Time, c_.yAxisScale_ == YAxisScale::Log, mode,
                      sets_)) {
      return styles::ChartTitleStyle().render(c_.name_) + "\n" + styles::NormalStyle().render("  No data");
    }
    switch (mode) {
      case RenderMode::Linechart: drawLinechart(multi); break;
      case RenderMode::GraphLines: drawGraphLines(multi); break;
      default: drawBraillePoints(multi); break;
    }
    return result(multi);
  }

  bool smoothed() const { return c_.smoothing_ > 0; }
  void smoothSamples() {
    if (!smoothed()) return;
    smoothedData_ = smooth(c_.data_, c_.smoothing_);
    for (const auto& s : c_.series_) smoothedSeries_.push_back(smooth(s.Points, c_.smoothing_));
  }
  // The samples drawn: the primary ones and those of compared series i.
  const std::vector<DataPoint>& data() const { return smoothed() ? smoothedData_ : c_.data_; }
  const std::vector<DataPoint>& points(int i) const {
    return smoothed() ? smoothedSeries_[size_t(i)] : c_.series_[size_t(i)].Points;
  }

  Canvas& canvas() { return d_.canvas; }
  uint16_t style(const termui::Style& s) { return canvas().styleId(s); }
  uint16_t colorStyle(const std::string& color) {
    return style(termui::Style().foreground(termui::Color(color)));
  }

  // The series in drawing order: the highlighted one (when valid) last, so it is on top.
  void orderSeries() {
    order_.clear();
    const int n = static_cast<int>(c_.series_.size());
    const int h = c_.highlightIndex_;
    for (int i = 0; i < n; ++i) {
      if (i != h) order_.push_back(i);
    }
    // With three series and highlight 1 the order is 0, 2, 1; an index out of range leaves the
    // plain order.
    if (h >= 0 && h < n) order_.push_back(h);
  }

  void recordPlotBounds() {
    // The plot starts one column right of originX, so an originX of 7 and a graphWidth of 52 give
    // columns 8 to 59.
    d_.plotColumns = {f_.g.originX + 1, f_.g.originX + f_.g.graphWidth};
  }

  AxesStyle axesStyle() { return AxesStyle{style(styles::ChartAxisStyle()), style(styles::NormalStyle())}; }

  void drawAxes() {
    drawAxesAndLabelsWithOptions(canvas(), f_.g, 2, 2, f_.timeMode, f_.logY, f_.minX, f_.maxX, f_.minY, f_.maxY,
                                 axesStyle());
  }

  void drawMarkers() { drawContinuationMarkers(canvas(), f_, c_.continuations_, style(styles::GreyStyle())); }

  // --- bands -----------------------------------------------------------------------------

  void collectBandEdges() {
    for (const auto& s : c_.series_) {
      if (s.Spread.Points.empty()) continue;
      std::vector<DataPoint> low, high;
      for (const auto& b : s.Spread.Points) {
        low.push_back(DataPoint{b.Step, b.Low, 0});
        high.push_back(DataPoint{b.Step, b.High, 0});
      }
      bandEdges_.push_back(std::move(low));
      bandEdges_.push_back(std::move(high));
    }
  }

  // A band point in dot coordinates: its column and the rows of its high and low value.
  struct BandDots {
    int col = 0, top = 0, bottom = 0;
  };

  // Fills the dots of every column from one band point to the next between the straight
  // lines through their highs and their lows.
  void fillBand(const Band& band, uint16_t st) {
    const BrailleMapping map(f_.g.graphWidth, f_.g.graphHeight, f_.minX, f_.maxX, f_.minY, f_.maxY);
    std::vector<BandDots> dots;
    for (const auto& b : band.Points) {
      const DataPoint lo{b.Step, b.Low, 0}, hi{b.Step, b.High, 0};
      BandDots d;
      int ignored = 0;
      // Both edges share one step and thus one column, so the second column is thrown away. A
      // point that cannot be mapped is left out, and its neighbours are then joined directly.
      if (!map.rawDot(f_.xOf(lo), f_.yOf(hi), d.col, d.top) || !map.rawDot(f_.xOf(lo), f_.yOf(lo), ignored, d.bottom))
        continue;
      dots.push_back(d);
    }
    for (size_t i = 0; i < dots.size(); ++i) {
      const BandDots& a = dots[i];
      // The last point is paired with itself, which makes a band of a single point one column
      // wide.
      const BandDots& b = i + 1 < dots.size() ? dots[i + 1] : a;
      // Columns are walked from left to right only, so the band points have to come in ascending
      // step order; a pair running leftwards fills nothing.
      for (int col = a.col; col <= b.col; ++col) {
        // Between column 4 with rows 2 to 10 and column 8 with rows 6 to 14, column 6 has t = 0.5
        // and is filled from row 4 to row 12.
        const double t = b.col == a.col ? 0 : double(col - a.col) / double(b.col - a.col);
        const int top = int(std::lround(a.top + t * (b.top - a.top)));
        const int bottom = int(std::lround(a.bottom + t * (b.bottom - a.bottom)));
        fillColumn(col, top, bottom, st);
      }
    }
  }

  void fillColumn(int col, int top, int bottom, uint16_t st) {
    // A braille cell is two dots wide and four dots high, so the plot has 2 * graphWidth dot
    // columns and 4 * graphHeight dot rows; dots beyond them are clipped so that a band cannot
    // spill out of the plot.
    if (col < 0 || col >= 2 * f_.g.graphWidth) return;
    const int offX = f_.g.originX + 1;
    for (int row = std::max(top, 0); row <= std::min(bottom, 4 * f_.g.graphHeight - 1); ++row)
      mergeDot(canvas(), offX, 0, col, row, st);
  }

  void drawBands() {
    for (int i : order_) {
      const Band& band = c_.series_[size_t(i)].Spread;
      if (!band.Points.empty()) fillBand(band, style(termui::Style().foreground(band.Color)));
    }
  }

  // --- braille points ---------------------------------------------------------------------

  void plotDots(const std::vector<DataPoint>& points, uint16_t st) {
    const BrailleMapping map(f_.g.graphWidth, f_.g.graphHeight, f_.minX, f_.maxX, f_.minY, f_.maxY);
    const int offX = f_.g.originX + 1;
    for (const auto& p : points) {
      if (!drawable(p)) continue;
      int col = 0, row = 0;
      if (map.dot(f_.xOf(p), f_.yOf(p), col, row)) mergeDot(canvas(), offX, 0, col, row, st);
    }
  }

  void drawBraillePoints(bool multi) {
    canvas().reset(f_.W, f_.H);
    recordPlotBounds();
    if (multi) {
      drawBands();
      for (int i : order_) {
        if (!points(i).empty()) plotDots(points(i), colorStyle(c_.series_[i].Color));
      }
    } else {
      plotDots(data(), colorStyle(c_.color_));
    }
    drawMarkers();
    drawAxes();
    // Comes last, because the guides fill only cells that everything before has left empty.
    cursorOverlay(multi);
  }

  // --- line chart -------------------------------------------------------------------------

  void drawLines(LineChartModel& model, const std::vector<DataPoint>& points, uint16_t st) {
    // The last drawable sample. Samples that are skipped get bridged, so values 1, NaN, 3 give one
    // line from 1 to 3, and a lone sample gives no line.
    const DataPoint* prev = nullptr;
    for (const auto& p : points) {
      if (!drawable(p)) continue;
      if (prev) model.drawBrailleLine(f_.xOf(*prev), f_.yOf(*prev), f_.xOf(p), f_.yOf(p), st);
      prev = &p;
    }
  }

  void drawLinechart(bool multi) {
    const bool timeMode = f_.timeMode;
    const Chart& chart = c_;
    // The option callbacks use both formatters by reference, so they are declared before the model
    // and live as long as it does.
    DedupingFormatter yFmt([&chart](double v) {
      return chart.yAxisScale_ == YAxisScale::Log ? formatLogYLabel(v) : formatYLabel(v);
    });
    DedupingFormatter xFmt([timeMode](double v) { return timeMode ? formatTimeLabel(v) : formatStepLabel(v); });
    LineChartOptions opt;
    opt.axisStyle = styles::ChartAxisStyle();
    opt.labelStyle = styles::NormalStyle();
    opt.lineStyle = multi ? styles::ChartLineStyle() : termui::Style().foreground(termui::Color(c_.color_));
    opt.xStep = 2;
    opt.yStep = 2;
    opt.yFormatter = [&yFmt](int o, double v) { return yFmt.Format(o, v); };
    opt.xFormatter = [&xFmt](int o, double v) { return xFmt.Format(o, v); };
    LineChartModel model(canvas(), f_.W, f_.H, f_.minX, f_.maxX, f_.minY, f_.maxY, std::move(opt));
    // The frame takes over the model's geometry before anything else is placed, so that bands,
    // markers and cursor are positioned in the same plot area as the lines.
    f_.g = model.geometry();
    recordPlotBounds();
    if (multi) {
      drawBands();
      for (int i : order_) {
        if (points(i).size() > 1) drawLines(model, points(i), colorStyle(c_.series_[i].Color));
      }
    } else {
      drawLines(model, data(), colorStyle(c_.color_));
    }
    drawMarkers();
    model.drawXYAxisAndLabel();
    cursorOverlay(multi);
  }

  // --- graph lines ------------------------------------------------------------------------

  void drawPath(const std::vector<DataPoint>& points, uint16_t st) {
    // The two vectors are shared by all series, so the cells of the series before have to go
    // first.
    cells_.clear();
    for (const auto& p : points) {
      if (!drawable(p)) continue;
      if (auto cell = scaleToGraphLinePoint(f_.g, f_.minX, f_.maxX, f_.minY, f_.maxY, f_.xOf(p), f_.yOf(p))) {
        cells_.push_back(*cell);
      }
    }
    expandConnectedPoints(cells_, path_);
    drawRoundedPath(canvas(), path_, st);
  }

  void drawGraphLines(bool multi) {
    canvas().reset(f_.W, f_.H);
    recordPlotBounds();
    // The axes go on before bands and paths here, whereas the other two modes draw them after the
    // markers.
    drawAxes();
    if (multi) {
      drawBands();
      for (int i : order_) {
        if (!points(i).empty()) drawPath(points(i), colorStyle(c_.series_[i].Color));
      }
    } else {
      drawPath(data(), colorStyle(c_.color_));
    }
    drawMarkers();
    cursorOverlay(multi);
  }

  // --- cursor overlay ---------------------------------------------------------------------

  void markPoint(CellPos c, const std::string& color) {
    const termui::Style mark = termui::Style().foreground(termui::Color(color)).bold();
    if (f_.mode == RenderMode::GraphLines) {
      canvas().set(c.x, c.y, U'•', style(mark));
      return;
    }
    const uint16_t st = style(mark.reverse());
    if (canvas().empty(c.x, c.y)) canvas().set(c.x, c.y, kBrailleFull, st);
    else canvas().setStyle(c.x, c.y, st);
  }

  double sampleX(int64_t step, int64_t ts) const {
    return (f_.timeMode && ts > 0) ? elapsedSeconds(ts, f_.baseTS) : static_cast<double>(step);
  }

  void cursorOverlay(bool multi) {
    if (!c_.cursorVisible_) return;
    if (c_.data_.empty() && c_.series_.empty()) return;
    const Geometry& g = f_.g;
    if (g.graphWidth < 1 || g.graphHeight < 1) return;
    // Written as negated comparisons so that NaN also ends here. Samples that all share one x
    // leave no width to place a cursor in.
    if (!(f_.maxX - f_.minX > 0) || !(f_.maxY - f_.minY > 0)) return;

    std::vector<CursorLabel> labels;
    auto addLabel = [&](std::string color, std::string value) {
      labels.push_back(CursorLabel{std::move(color), std::move(value)});
    };
    std::optional<CellPos> guide;

    if (!multi) {
      // At least one here, since computeFrame would have failed on an empty set; count - 1 is
      // therefore a valid index.
      const int count = static_cast<int>(data().size());
      // A cursor index outside the samples stands for the last one.
      const int at = c_.cursorIndex_ < 0 || c_.cursorIndex_ >= count ? count - 1 : c_.cursorIndex_;
      const DataPoint& p = data()[size_t(at)];
      // An undrawable sample under the cursor drops the whole overlay; no neighbour takes its
      // place.
      if (!drawable(p)) return;
      guide = pointCell(f_, sampleX(p.Step, p.Timestamp), f_.yOf(p));
      if (!guide) return;
      markPoint(*guide, c_.color_);
      addLabel(std::string(), formatCursorValue(p.Value));
    } else {
      // Compared series may have samples at different steps, so the cursor is an x position here:
      // ratio 0.5 on a window from 0 to 200 gives 100, and each series is read at its own sample
      // closest to that.
      const double cx = c_.cursorRatio_ * (f_.maxX - f_.minX) + f_.minX;
      for (int i : order_) {
        const auto& s = c_.series_[i];
        if (points(i).empty()) continue;
        const NearestPoint np = nearestPointAtX(points(i), f_.baseTS, f_.timeMode, cx);
        if (!np.found) continue;
        const DataPoint p{np.step, np.value, np.timestamp};
        const auto cell = pointCell(f_, sampleX(np.step, np.timestamp), f_.yOf(p));
        if (!cell) continue;
        markPoint(*cell, s.Color);
        // The guides go through the first marked series in drawing order; the highlighted one,
        // being last, sets them only when no other series was marked.
        if (!guide) guide = cell;
        addLabel(s.Color, formatCursorValue(np.value));
      }
      if (!guide) return;
    }

    const int gx = guide->x, gy = guide->y;
    const uint16_t grey = style(styles::GreyStyle());
    // Dots every second cell counted from the mark: with gy 5 and plot rows 0 to 7 these are rows
    // 1, 3 and 7. Occupied cells are passed over, so the guides never hide samples or markers.
    for (int row = g.originY - g.graphHeight; row <= g.originY - 1; ++row) {
      if (row != gy && (row - gy) % 2 == 0 && canvas().empty(gx, row)) canvas().set(gx, row, U'┆', grey);
    }
    for (int col = g.originX + 1; col <= g.originX + g.graphWidth; ++col) {
      if (col != gx && (col - gx) % 2 == 0 && canvas().empty(col, gy)) canvas().set(col, gy, U'┄', grey);
    }
    drawCursorBox(canvas(), f_, gx, gy, labels, multi);
  }

  // --- title line -------------------------------------------------------------------------

  std::string result(bool multi) {
    std::string out = styles::ChartTitleStyle().render(c_.name_);
    if (!multi && !c_.data_.empty()) {
      out += ' ';
      out += styles::SelectedStyle().render(fmt::format("{:.4f}", c_.data_.back().Value));
    }
    if (smoothed()) {
      out += ' ';
      out += styles::NormalStyle().render(fmt::format("[smoothing {}]", c_.smoothing_));
    }
    if (f_.logY) {
      out += ' ';
      out += styles::NormalStyle().render("[log]");
    }
    // Shows the mode in effect, not the one asked for: the tag is absent when the time axis was
    // chosen but no drawable sample has a positive timestamp.
    if (f_.timeMode) {
      out += ' ';
      out += styles::NormalStyle().render("[time]");
    }
    if (!c_.continuations_.empty()) {
      out += ' ';
      out += styles::NormalStyle().render(fmt::format("[{} cont]", c_.continuations_.size()));
    }
    out += '\n';
    canvas().renderTo(out);
    return out;
  }
};

// The rvalue-only draw() ties a ChartDrawing to one use, so vectors that are only appended to,
// such as bandEdges_, start out empty.
Drawing draw(const Chart& chart) { return ChartDrawing(chart).draw(); }

}  // namespace ovk::chart

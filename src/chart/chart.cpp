/*
 * Keeps the state of one chart (samples, compared series, display modes and cursor) and draws
 * nothing itself. The cursor is held in two forms, an index into the primary samples and a
 * fraction of the x range. SetCursorByRatio stores the fraction and, when there are samples,
 * derives the index from it; SetData moves the index so that it stays valid for the new samples.
 */
#include "chart/chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/frame.h"

namespace ovk::chart {

namespace {
// |a - b|, computed in unsigned arithmetic so that no pair of steps can overflow.
uint64_t stepDistance(int64_t a, int64_t b) {
  return a >= b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b) : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
}
}  // namespace

Chart::Chart(std::string name) : name_(std::move(name)) {}

Chart NewChart(std::string name) { return Chart(std::move(name)); }

// The samples need no order, since each one is compared. With steps 0, 10 and 20 and a wanted step
// of 15 the distances are 15, 5 and 5, and the strict comparison keeps index 1.
int findClosestStepIndex(const std::vector<DataPoint>& points, int64_t step) {
  if (points.empty()) return -1;
  int best = 0;
  uint64_t bestDiff = stepDistance(points[0].Step, step);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const uint64_t d = stepDistance(points[i].Step, step);
    if (d < bestDiff) {
      bestDiff = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

void Chart::SetSize(int width, int height) {
  if (width > 10) width_ = width;
  if (height > 3) height_ = height;
}

void Chart::SetData(std::vector<DataPoint> points) {
  // The old step has to be read before data_ is replaced. A cursor on step 10 moves to index 2
  // when the new steps are 0, 4, 8 and 12.
  const bool anchored = cursorIndex_ >= 0 && cursorIndex_ < static_cast<int>(data_.size());
  const int64_t anchor = anchored ? data_[cursorIndex_].Step : 0;
  data_ = std::move(points);
  if (data_.empty()) cursorIndex_ = -1;
  else if (anchored) cursorIndex_ = findClosestStepIndex(data_, anchor);
  else cursorIndex_ = static_cast<int>(data_.size()) - 1;
}

void Chart::SetContinuations(std::vector<ContinuationMarker> markers) { continuations_ = std::move(markers); }

void Chart::ClearSeries() { series_.clear(); }

void Chart::AddSeries(std::string label, std::string color, std::vector<DataPoint> points, Band spread) {
  series_.push_back(DataSeries{std::move(label), std::move(color), std::move(points), std::move(spread)});
}

int Chart::CycleHighlight() {
  if (series_.empty()) {
    highlightIndex_ = -1;
  } else {
    ++highlightIndex_;
    // With three series the index runs 0, 1, 2, -1; an index left beyond the end by ClearSeries
    // also returns to -1.
    if (highlightIndex_ >= static_cast<int>(series_.size())) highlightIndex_ = -1;
  }
  return highlightIndex_;
}

void Chart::ToggleRenderMode() {
  switch (mode_) {
    case RenderMode::BraillePoints: mode_ = RenderMode::Linechart; break;
    case RenderMode::Linechart: mode_ = RenderMode::GraphLines; break;
    default: mode_ = RenderMode::BraillePoints; break;
  }
}

void Chart::ToggleXAxisMode() { xAxisMode_ = xAxisMode_ == XAxisMode::Step ? XAxisMode::Time : XAxisMode::Step; }

void Chart::ToggleYAxisScale() { yAxisScale_ = yAxisScale_ == YAxisScale::Linear ? YAxisScale::Log : YAxisScale::Linear; }

bool Chart::SetCursorByRatio(double ratio) {
  if (data_.empty() && series_.empty()) return false;
  // A NaN ratio is taken as the right end, where a fresh cursor sits.
  if (std::isnan(ratio)) ratio = 1;
  ratio = std::clamp(ratio, 0.0, 1.0);
  // Stored even without primary samples, because the overlay for compared series works from the
  // ratio and not from an index.
  cursorRatio_ = ratio;
  if (data_.empty()) return true;

  const bool time = xAxisMode_ == XAxisMode::Time;
  int64_t origin = 0;
  if (time) {
    origin = data_[0].Timestamp;
    for (const auto& p : data_) {
      if (p.Timestamp > 0 && (origin == 0 || p.Timestamp < origin)) origin = p.Timestamp;
    }
  }
  auto pointX = [&](const DataPoint& p) {
    if (time && p.Timestamp > 0) return elapsedSeconds(p.Timestamp, origin);
    return static_cast<double>(p.Step);
  };
  double lo = pointX(data_[0]), hi = lo;
  for (const auto& p : data_) {
    lo = std::min(lo, pointX(p));
    hi = std::max(hi, pointX(p));
  }
  const int last = static_cast<int>(data_.size()) - 1;
  if (!(hi - lo > 0)) {
    cursorIndex_ = last;
    return true;
  }
  // The ratio covers x values, not sample counts: steps 0, 10 and 100 with ratio 0.5 give target
  // 50, distances 50, 40 and 50, and so index 1.
  const double target = lo + ratio * (hi - lo);
  int best = 0;
  double bestDist = std::numeric_limits<double>::infinity();
  for (int i = 0; i <= last; ++i) {
    const double d = std::fabs(pointX(data_[i]) - target);
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  cursorIndex_ = best;
  cursorVisible_ = true;
  return true;
}

}  // namespace ovk::chart
